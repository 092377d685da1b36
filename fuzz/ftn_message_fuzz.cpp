// Composing and writing a message from arbitrary texts: no crash, and the
// packed message keeps its shape: the 34-byte fixed part, names of at most
// 35 bytes and a subject of at most 71 after conversion, an origin line of
// at most 79 characters, and one byte per character in every converted text.
//
// Input: the texts FromName, ToName, Subj, Echo, tearline, origin and the
// body lines, separated by 0xFF bytes (the body by line feeds).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/utf8.h"
#include "ftn/pkt.h"

namespace {

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// The packet file every run rewrites, removed at exit.
const std::string& scratchFile() {
  struct File {
    std::string name;
    File() {
      char tmpl[] = "/tmp/qvfuzzftnXXXXXX";
      int fd = ::mkstemp(tmpl);
      if (fd < 0) std::abort();
      ::close(fd);
      name = tmpl;
    }
    ~File() { ::unlink(name.c_str()); }
  };
  static const File file;
  return file.name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size), '\xFF');
  parts.resize(7);
  const ftn::FtnAddr from = ftn::NewFtnAddr("2:5020/1.7@fidonet").value();
  const ftn::FtnAddr to = ftn::NewFtnAddr("2:5020/1").value();
  ftn::Message m;
  m.FromName = parts[0];
  m.ToName = parts[1];
  m.Subj = parts[2];
  m.Echo = parts[3];
  m.FromAddr = from;
  m.ToAddr = to;
  m.Datetime = base::fromCivil(2024, 3, 5, 14, 7, 9, 0, -1800, "");
  m.Text = split(parts[6], '\n');
  const std::size_t bodyLines = m.Text.size();
  m.GenMsgIdFromString(parts[6]);
  m.SetPid(parts[0], parts[1], parts[2]);
  if (!m.SetCharset("cp866")) std::abort();
  m.SetTzutc();
  m.SetTearLine(parts[4]);
  m.SetOrigin(parts[5]);
  m.AppendSeenbyAndPath();
  if (m.Text.size() < bodyLines + 3) std::abort();
  const std::string& origin = m.Text[m.Text.size() - 3];
  if (base::utf8::count(origin) > 79) std::abort();

  auto pkt = ftn::CreatePktFile(scratchFile(), 0, from, to, m.Datetime, parts[0]);
  if (!pkt) std::abort();
  (*pkt)->SetSync(false);
  if (!(*pkt)->WriteMessage(m)) std::abort();
  if (!(*pkt)->Close()) std::abort();
  std::string b = base::readFile(scratchFile()).value();
  if (b.size() < 58 + 34 + 2 || b.compare(b.size() - 2, 2, std::string(2, '\0')) != 0) std::abort();

  // The header texts: each converted text is one byte per character, cut.
  std::size_t at = 58 + 34;
  const std::pair<const std::string*, std::size_t> texts[] = {{&m.ToName, 35}, {&m.FromName, 35}, {&m.Subj, 71}};
  for (const auto& [text, max] : texts) {
    std::size_t want = base::utf8::count(*text);
    if (want > max) want = max;
    // (The writer writes what it is given: a NUL inside a text is the
    // caller's to replace, so only the count and the terminator are checked.)
    if (at + want >= b.size() || b[at + want] != '\0') std::abort();
    at += want + 1;
  }
  return 0;
}
