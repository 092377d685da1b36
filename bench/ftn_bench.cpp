// Composing and writing echomail messages into packets, next to plain
// write() calls of the same bytes in 4096-byte chunks.
//
// Workload: packets of 1000 messages, each with a 60-character subject and a
// body of 40 lines plus a link (about 3 KB in the packet), either all ASCII
// (arg 0) or mostly Cyrillic (arg 1). As in a run, where each message is
// composed from an article just rendered, the texts are hot in the cache:
// the messages cycle through 16 distinct articles, each message with its own
// identifier. Files go to a scratch directory under /tmp. The packets are
// not synced (the sync is the disk's cost, not the library's); creation,
// every write and the rest of Close are measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "base/file.h"
#include "ftn/charset.h"
#include "ftn/cp866.h"
#include "ftn/pkt.h"

namespace {

constexpr int kMessages = 1000;
constexpr int kArticles = 16;

// A scratch directory, removed at exit (every benchmark leaves it empty).
const std::string& scratchDir() {
  struct Dir {
    std::string path;
    Dir() {
      char tmpl[] = "/tmp/qvbenchXXXXXX";
      if (::mkdtemp(tmpl) == nullptr) std::abort();
      path = tmpl;
    }
    ~Dir() { ::rmdir(path.c_str()); }
  };
  static const Dir dir;
  return dir.path;
}

const ftn::FtnAddr kFrom = ftn::NewFtnAddr("2:5020/1.7").value();
const ftn::FtnAddr kTo = ftn::NewFtnAddr("2:5020/1").value();
const base::Time kWhen = base::fromCivil(2024, 3, 5, 14, 7, 9, 0, 3 * 3600, "MSK");

// A message with the fields filled in as the packet sink fills them, before
// the control lines are added.
ftn::Message makeArticleMessage(bool cyrillic, int k) {
  const std::string word = cyrillic ? "новости " : "updates ";
  ftn::Message m;
  m.FromName = "RSS Robot";
  m.FromAddr = kFrom;
  m.ToName = "All";
  m.ToAddr = kTo;
  m.Datetime = kWhen;
  for (int i = 0; i < 7; ++i) m.Subj += word;
  m.Subj += std::to_string(k);
  m.Echo = "news.test";
  m.Text.reserve(50);
  for (int l = 0; l < 40; ++l) {
    std::string line = fmt::format("{:02d} ", l);
    while (line.size() < (cyrillic ? 120u : 70u)) line += l % 5 == 0 ? "word " : word;
    m.Text.push_back(line);
  }
  m.Text.emplace_back();
  m.Text.push_back(fmt::format("https://example.com/articles/{}", k));
  return m;
}

std::vector<ftn::Message>& articleMessages(bool cyrillic) {
  static std::vector<ftn::Message> msgs[2];
  auto& v = msgs[cyrillic];
  if (v.empty())
    for (int k = 0; k < kArticles; ++k) v.push_back(makeArticleMessage(cyrillic, k));
  return v;
}

const std::vector<std::string>& guids() {
  static const std::vector<std::string> g = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kMessages; ++i) v.push_back(fmt::format("https://example.com/articles/{}", i));
    return v;
  }();
  return g;
}

// The control lines, in the packet sink's order.
void compose(ftn::Message& m, const std::string& seed) {
  m.GenMsgIdFromString(seed);
  m.SetPid("quorvane", "v0.3", "");
  (void)m.SetCharset("CP866");
  m.SetTzutc();
  m.SetTearLine("quorvane");
  m.SetOrigin("RSS Robot");
  m.AppendSeenbyAndPath();
}

// One packet of kMessages messages, composed (when `composeEach`) and
// written one after the other; returns the packet's final name.
std::string writePacket(bool cyrillic, bool composeEach) {
  auto& arts = articleMessages(cyrillic);
  auto pkt = ftn::CreatePktFile(scratchDir(), ftn::FlagNameIsDir | ftn::FlagAtomicCreation, kFrom, kTo, kWhen, "");
  if (!pkt) std::abort();
  (*pkt)->SetSync(false);
  for (int i = 0; i < kMessages; ++i) {
    ftn::Message& m = arts[i % kArticles];
    if (composeEach) {
      // Compose, write, then drop the control lines again, as a caller drops
      // its message after writing it.
      std::size_t bodyLines = m.Text.size();
      compose(m, guids()[i]);
      if (!(*pkt)->WriteMessage(m)) std::abort();
      m.Text.resize(bodyLines);
      m.Headers = ftn::HeaderTable();
    } else {
      if (!(*pkt)->WriteMessage(m)) std::abort();
    }
  }
  if (!(*pkt)->Close()) std::abort();
  return (*pkt)->String();
}

const std::string& packetBytes(bool cyrillic) {
  static std::string bytes[2];
  std::string& b = bytes[cyrillic];
  if (b.empty()) {
    std::string name = writePacket(cyrillic, true);
    b = base::readFile(name).value();
    ::unlink(name.c_str());
  }
  return b;
}

void report(benchmark::State& state, bool cyrillic) {
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packetBytes(cyrillic).size()));
}

// Add the control lines to every message and write it; create and close the
// packet.
void BM_ComposeAndWrite(benchmark::State& state) {
  bool cyr = state.range(0) != 0;
  packetBytes(cyr);
  for (auto _ : state) ::unlink(writePacket(cyr, true).c_str());
  report(state, cyr);
}
BENCHMARK(BM_ComposeAndWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Write messages composed beforehand: the packed-message writer alone.
void BM_WriteOnly(benchmark::State& state) {
  bool cyr = state.range(0) != 0;
  packetBytes(cyr);
  for (auto& m : articleMessages(cyr)) compose(m, "fixed");
  for (auto _ : state) ::unlink(writePacket(cyr, false).c_str());
  for (auto& m : articleMessages(cyr)) {
    m.Text.resize(m.Text.size() - 5);  // the tearline and its blank, origin, SEEN-BY, PATH
    m.Headers = ftn::HeaderTable();
  }
  report(state, cyr);
}
BENCHMARK(BM_WriteOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same bytes with open, write() in 4096-byte chunks, close.
void BM_PlainWrite4096(benchmark::State& state) {
  bool cyr = state.range(0) != 0;
  const std::string& b = packetBytes(cyr);
  const std::string name = scratchDir() + "/plain.pkt";
  for (auto _ : state) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    if (fd < 0) std::abort();
    for (std::size_t off = 0; off < b.size(); off += 4096) {
      std::size_t n = std::min<std::size_t>(4096, b.size() - off);
      if (::write(fd, b.data() + off, n) != static_cast<ssize_t>(n)) std::abort();
    }
    ::close(fd);
    ::unlink(name.c_str());
  }
  report(state, cyr);
}
BENCHMARK(BM_PlainWrite4096)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The code-page conversion alone, on one message body (MB/s of UTF-8 input).
void BM_Cp866(benchmark::State& state) {
  bool cyr = state.range(0) != 0;
  std::string text;
  for (const std::string& l : articleMessages(cyr)[0].Text) text += l;
  for (auto _ : state) benchmark::DoNotOptimize(ftn::toCp866(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Cp866)->Arg(0)->Arg(1);

// The other character sets on the same body: (range 0) LATIN-1, LATIN-1 with
// transliteration, UTF-8, CP866 with transliteration; (range 1) ASCII-heavy
// or Cyrillic text.
void BM_Charset(benchmark::State& state) {
  static const ftn::Encoding encodings[] = {{ftn::Charmap::LATIN1, false},
                                            {ftn::Charmap::LATIN1, true},
                                            {ftn::Charmap::UTF8, false},
                                            {ftn::Charmap::CP866, true}};
  const ftn::Encoding e = encodings[state.range(0)];
  bool cyr = state.range(1) != 0;
  std::string text;
  for (const std::string& l : articleMessages(cyr)[0].Text) text += l;
  for (auto _ : state) benchmark::DoNotOptimize(ftn::encodeAll(e, text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Charset)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

}  // namespace
