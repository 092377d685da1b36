/*
 * Test support for an external mail tosser driven through the Crashmail class. Create builds a
 * private configuration from the block marked in the operators' guide: it rewrites system paths to
 * a test root, substitutes the test's nodes and address, creates every directory the configuration
 * names, and writes the file. Toss runs the guide's toss command against that file and captures
 * its output. ReadArea looks up an area's JAM base in the same file and decodes the base's header
 * and text files into JamMessage values. When no root is given, the object makes a temporary one
 * and removes it on destruction.
 */
#include "tests/support/crashmail.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "base/file.h"
#include "base/utf8.h"
#include "ftn/cp866.h"
#include "tests/support/files.h"

namespace qvtest {

namespace {

// Reads a little-endian 32-bit value, looping from the highest byte down so the byte at at+3 lands
// in the top bits. For example, bytes 01 02 00 00 give 0x0201 = 513. Callers keep at+4 within s.
std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
  return v;
}

// The same little-endian order for 16 bits: the byte at "at" is low, the byte at at+1 is high.
std::uint16_t get16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

// A path that already exists counts as success, so the same root or directory can be prepared
// twice.
base::Status makeDir(const std::string& p) {
  if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return base::sysError("mkdir", p, errno);
  return base::ok();
}

// Creates or truncates the file with mode 0644 (less umask). It loops because write may take fewer
// bytes than asked, and it keeps a failed write's errno before close can change it.
base::Status writeWhole(const std::string& path, std::string_view body) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return base::sysError("open", path, errno);
  const char* p = body.data();
  std::size_t n = body.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      int err = errno;
      ::close(fd);
      return base::sysError("write", path, err);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  ::close(fd);
  return base::ok();
}


}  // namespace

// Removes a tree depth first. lstat keeps a link to a directory from being descended; such a link
// is unlinked as an entry. Failures are ignored, so whatever cannot be removed stays.
void removeTree(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (d != nullptr) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string p = path + "/" + name;
      struct stat st;
      if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTree(p);
      else ::unlink(p.c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}

// Returns the data of the first subfield with this id, or "" when there is none. fields() gathers
// all matches in stored order.
std::string JamMessage::field(std::uint16_t id) const {
  for (const auto& f : subfields)
    if (f.id == id) return f.data;
  return "";
}

std::vector<std::string> JamMessage::fields(std::uint16_t id) const {
  std::vector<std::string> out;
  for (const auto& f : subfields)
    if (f.id == id) out.push_back(f.data);
  return out;
}

// Message text ends lines with CR. "a\rb\r" gives {"a", "b"}, a trailing CR adds no empty element,
// "a\r\rb" keeps the empty middle line, and an empty text gives no lines.
std::vector<std::string> JamMessage::lines() const {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t cr = text.find('\r', start);
    if (cr == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  return out;
}

// Expands lists of net/node tokens. A token with a slash sets the current net and is kept whole,
// and a bare token reuses that net, so "5020/1 2 3" gives 5020/1, 5020/2, 5020/3. The net starts
// empty on each line, so a bare token before any slash becomes "/tok".
std::vector<std::string> netNodes(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string net;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      std::size_t j = line.find(' ', i);
      if (j == std::string::npos) j = line.size();
      std::string tok = line.substr(i, j - i);
      i = j;
      // The token is empty only when the line ends in spaces.
      if (tok.empty()) continue;
      auto slash = tok.find('/');
      if (slash != std::string::npos) {
        net = tok.substr(0, slash);
        out.push_back(tok);
      } else {
        out.push_back(net + "/" + tok);
      }
    }
  }
  return out;
}

// Both files are read whole. The header file must be at least 1024 bytes and start with "JAM\0".
// From offset 1024, it is walked as a sequence of 76-byte message headers, each also starting with
// "JAM\0". In each header, the length at +8 sizes the subfield area that follows, and +60 and +64
// give the text's offset and length in the .jdt file. The next header begins right after the
// subfields.
base::Result<std::vector<JamMessage>> readJamBase(const std::string& base) {
  auto hdr = base::readFile(base + ".jhr");
  if (!hdr) return hdr.error();
  auto txt = base::readFile(base + ".jdt");
  if (!txt) return txt.error();
  const std::string& h = *hdr;
  constexpr std::size_t kBaseHeader = 1024, kMsgHeader = 76;
  if (h.size() < kBaseHeader || h.compare(0, 4, std::string("JAM\0", 4)) != 0)
    return base::Error(fmt::format("{}.jhr: not a JAM header file", base));
  std::vector<JamMessage> out;
  std::size_t off = kBaseHeader;
  // A trailing piece shorter than 76 bytes is not read as a header.
  while (off + kMsgHeader <= h.size()) {
    if (h.compare(off, 4, std::string("JAM\0", 4)) != 0)
      return base::Error(fmt::format("{}.jhr: no message header at offset {}", base, off));
    JamMessage m;
    std::uint32_t subLen = get32(h, off + 8);
    m.dateWritten = get32(h, off + 36);
    m.number = get32(h, off + 48);
    m.attribute = get32(h, off + 52);
    std::uint32_t txtOff = get32(h, off + 60);
    std::uint32_t txtLen = get32(h, off + 64);
    std::size_t p = off + kMsgHeader;
    std::size_t end = p + subLen;
    if (end > h.size()) return base::Error(fmt::format("{}.jhr: subfields run past the end", base));
    // Each subfield is a 16-bit id, a 32-bit length at +4, then its data from +8. For example, a
    // length of 5 advances p by 13. Fewer than 8 bytes left before end are passed over.
    while (p + 8 <= end) {
      JamSubfield f;
      f.id = get16(h, p);
      std::uint32_t len = get32(h, p + 4);
      if (p + 8 + len > end) return base::Error(fmt::format("{}.jhr: subfield runs past its header", base));
      f.data = h.substr(p + 8, len);
      m.subfields.push_back(std::move(f));
      p += 8 + len;
    }
    // txtOff is widened to size_t before the addition, so the sum is not computed in 32 bits.
    if (static_cast<std::size_t>(txtOff) + txtLen > txt->size())
      return base::Error(fmt::format("{}.jdt: text of message {} runs past the end", base, m.number));
    m.text = txt->substr(txtOff, txtLen);
    out.push_back(std::move(m));
    off = end;
  }
  return out;
}

// Each byte is mapped through ftn::cp866Rune to one code point and appended as UTF-8, so the
// output has one code point per input byte.
std::string cp866ToUtf8(std::string_view s) {
  std::string out;
  for (char c : s) base::utf8::append(out, ftn::cp866Rune(static_cast<unsigned char>(c)));
  return out;
}

// The guide is found under QV_SOURCE_DIR. The marker must be followed at once by an opening fence
// line, and the block runs from there to the next "```\n".
base::Result<std::string> guideCrashmailConfig() {
  const std::string path = std::string(QV_SOURCE_DIR) + "/docs/operators-guide.md";
  auto guide = base::readFile(path);
  if (!guide) return guide.error();
  const std::string marker = "<!-- crashmail.prefs -->\n```\n";
  const std::size_t at = guide->find(marker);
  if (at == std::string::npos) return base::Error(fmt::format("{}: no crashmail configuration block", path));
  const std::size_t start = at + marker.size();
  const std::size_t end = guide->find("```\n", start);
  if (end == std::string::npos) return base::Error(fmt::format("{}: the crashmail block has no end", path));
  return guide->substr(start, end - start);
}

base::Result<std::vector<std::string>> guideTossCommand() {
  const std::string path = std::string(QV_SOURCE_DIR) + "/docs/operators-guide.md";
  auto guide = base::readFile(path);
  if (!guide) return guide.error();
  const std::string marker = "<!-- crashmail-toss.service -->\n```\n";
  const std::size_t at = guide->find(marker);
  if (at == std::string::npos) return base::Error(fmt::format("{}: no crashmail-toss.service block", path));
  const std::size_t end = guide->find("```\n", at + marker.size());
  const std::size_t exec = guide->find("\nExecStart=", at);
  if (exec == std::string::npos || exec > end)
    return base::Error(fmt::format("{}: the toss unit has no ExecStart= line", path));
  // 11 is the length of "\nExecStart=", so "from" points at the command's first byte.
  const std::size_t from = exec + 11;
  const std::string line = guide->substr(from, guide->find('\n', from) - from);
  std::vector<std::string> argv;
  // Splits at single spaces and drops empty pieces from repeated spaces. There is no quoting, so
  // an argument containing a space becomes two.
  for (std::size_t p = 0; p < line.size();) {
    std::size_t sp = line.find(' ', p);
    if (sp == std::string::npos) sp = line.size();
    if (sp > p) argv.push_back(line.substr(p, sp - p));
    p = sp + 1;
  }
  if (argv.empty()) return base::Error(fmt::format("{}: the toss unit's ExecStart= is empty", path));
  return argv;
}

namespace {

// The first double-quoted text of a line, or "".
std::string quoted(std::string_view line) {
  // A line with no quote, or only an opening one, gives "".
  std::size_t a = line.find('"');
  if (a == std::string_view::npos) return "";
  std::size_t b = line.find('"', a + 1);
  return b == std::string_view::npos ? "" : std::string(line.substr(a + 1, b - a - 1));
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // Moving on by to.size() resumes the search after the inserted text, so text inside a
  // replacement is not replaced again.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

}  // namespace

// With an empty root, a directory is made under /tmp and owned. A given root is created if needed
// and never removed. If Create returns early, cm's destructor removes an owned root.
base::Result<std::unique_ptr<Crashmail>> Crashmail::Create(const CrashmailOptions& opts, const std::string& root) {
  std::unique_ptr<Crashmail> cm(new Crashmail);
  if (root.empty()) {
    char tmpl[] = "/tmp/qvcmXXXXXX";
    // mkdtemp fills in the X's of tmpl in place, so tmpl then holds the new directory's name.
    if (::mkdtemp(tmpl) == nullptr) return base::sysError("mkdtemp", tmpl, errno);
    cm->root_ = tmpl;
    cm->ownsRoot_ = true;
  } else {
    cm->root_ = root;
    if (auto st = makeDir(cm->root_); !st) return st.error();
  }
  const std::string& r = cm->root_;
  cm->config_ = r + "/crashmail.prefs";

  // The operators' guide's configuration, with its system paths moved under
  // the root, the guide's node and point replaced by the test's, and two
  // test-only settings: a verbose log and SEEN-BY lines kept in the bases.
  auto guide = guideCrashmailConfig();
  if (!guide) return guide.error();
  std::string cfg;
  std::size_t pos = 0;
  bool nodesDone = false;
  while (pos < guide->size()) {
    std::size_t nl = guide->find('\n', pos);
    if (nl == std::string::npos) nl = guide->size();
    std::string line = guide->substr(pos, nl - pos);
    pos = nl + 1;
    // Only the first NODE line is used, as a template; later ones are dropped. For a template NODE
    // X "a" "b" rest, each opts.nodes entry becomes NODE <addr> "a" "<password>" rest.
    if (line.starts_with("NODE ")) {
      // The guide's line for quorvane's point: one such line per sender.
      if (nodesDone) continue;
      nodesDone = true;
      const std::size_t addrEnd = line.find(' ', 5);
      const std::size_t pw = line.find("\" \"", addrEnd);
      if (pw == std::string::npos) return base::Error("the guide's NODE line has no password field: " + line);
      const std::size_t pwEnd = line.find('"', pw + 3);
      for (const auto& n : opts.nodes)
        cfg += "NODE " + n.addr + line.substr(addrEnd, pw + 3 - addrEnd) + n.password + line.substr(pwEnd) + "\n";
      continue;
    }
    // The guide's log level is replaced by 6 whatever its value.
    if (line.starts_with("LOGLEVEL ")) line = "LOGLEVEL 6";
    cfg += line + "\n";
  }
  if (!nodesDone) return base::Error("the guide's crashmail configuration has no NODE line");
  cfg += "IMPORTSEENBY\n";
  // Paths and the guide's address are replaced across the whole assembled text, including the
  // inserted NODE lines. A node whose address equals the guide's address therefore also becomes
  // opts.aka.
  for (const char* sys : {"/var/spool/ftn", "/var/lib/crashmail", "/var/log/crashmail"}) replaceAll(cfg, sys, r);
  replaceAll(cfg, "2:5020/1234", opts.aka);

  // The directories it names.
  pos = 0;
  // Every line was appended with a newline, so cfg ends in one and nl is never npos here.
  while (pos < cfg.size()) {
    std::size_t nl = cfg.find('\n', pos);
    std::string_view line(cfg.data() + pos, nl - pos);
    pos = nl + 1;
    std::string dir;
    // For a directory key the first quoted value is the directory. For a JAM area, the base path's
    // last component is cut, so ".../areas/test" makes ".../areas" exist.
    for (const char* key : {"INBOUND ", "OUTBOUND ", "TEMPDIR ", "CREATEPKTDIR ", "PACKETDIR "})
      if (line.starts_with(key)) dir = quoted(line);
    if (line.starts_with("AREA ") || line.starts_with("NETMAIL ")) {
      std::size_t jam = line.find(" JAM \"");
      if (jam != std::string_view::npos) {
        dir = quoted(line.substr(jam));
        dir = dir.substr(0, dir.rfind('/'));
      }
    }
    if (dir.empty()) continue;
    // Only the INBOUND directory is remembered; InboundFiles lists it.
    if (line.starts_with("INBOUND ")) cm->inbound_ = dir;
    if (auto st = makeDir(dir); !st) return st.error();
  }
  if (cm->inbound_.empty()) return base::Error("the guide's crashmail configuration has no INBOUND");
  // The configuration file is written only after every directory it names has been created.
  if (auto st = writeWhole(cm->config_, cfg); !st) return st.error();
  return cm;
}

Crashmail::~Crashmail() {
  if (ownsRoot_) removeTree(root_);
}

// Runs argv[0] by path with execv, so no PATH search is done.
base::Result<Crashmail::TossResult> Crashmail::Toss() {
  // The command of the guide's toss unit, with its configuration's path
  // moved to this one's.
  auto command = guideTossCommand();
  if (!command) return command.error();
  std::vector<std::string> args = std::move(*command);
  bool moved = false;
  for (std::string& a : args) {
    if (a == "/etc/crashmail/crashmail.prefs") {
      a = config_;
      moved = true;
    }
  }
  if (!moved) return base::Error("the guide's toss command does not name /etc/crashmail/crashmail.prefs");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string outPath = root_ + "/toss.out";
  // O_CLOEXEC closes this descriptor at exec. The copies dup2 makes on 1 and 2 do not carry that
  // flag, so the child's output still reaches toss.out.
  int outFd = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (outFd < 0) return base::sysError("open", outPath, errno);
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(outFd);
    return base::sysError("fork", "crashmail", err);
  }
  if (pid == 0) {
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    int nullFd = ::open("/dev/null", O_RDONLY);
    ::dup2(nullFd, 0);
    // A failed chdir exits with 126 and a failed exec with 127. Only 127 becomes an error, which
    // also catches a program that itself exits with 127.
    if (::chdir(root_.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(outFd);
  int wst = 0;
  // waitpid is retried on EINTR so a signal does not lose the child's status.
  while (::waitpid(pid, &wst, 0) < 0) {
    if (errno != EINTR) return base::sysError("wait", "crashmail", errno);
  }
  TossResult res;
  // A death by signal is reported as 128 plus the signal number; SIGKILL (9) gives 137.
  res.status = WIFEXITED(wst) ? WEXITSTATUS(wst) : 128 + WTERMSIG(wst);
  // An unreadable output file leaves output empty instead of failing the toss.
  auto out = base::readFile(outPath);
  if (out) res.output = *out;
  if (res.status == 127) return base::Error("crashmail: could not run the program (is it installed?)");
  return res;
}

// Rereads the written configuration and takes the first line starting with AREA "<area>". The
// closing quote in the prefix means "A" cannot match an area named "AB". The base path is the text
// after ` JAM "` up to the next quote.
base::Result<std::string> Crashmail::AreaBase(std::string_view area) const {
  auto cfg = base::readFile(config_);
  if (!cfg) return cfg.error();
  std::string want = fmt::format("AREA \"{}\"", area);
  std::size_t start = 0;
  while (start < cfg->size()) {
    std::size_t nl = cfg->find('\n', start);
    if (nl == std::string::npos) nl = cfg->size();
    std::string_view line(cfg->data() + start, nl - start);
    start = nl + 1;
    if (!line.starts_with(want)) continue;
    auto jam = line.find(" JAM \"");
    if (jam == std::string_view::npos) return base::Error(fmt::format("area {} is not a JAM area", area));
    std::string_view rest = line.substr(jam + 6);
    // If there is no closing quote, q is npos and the rest of the line is taken.
    auto q = rest.find('"');
    return std::string(rest.substr(0, q));
  }
  return base::Error(fmt::format("area {} is not configured", area));
}

base::Result<std::vector<JamMessage>> Crashmail::ReadArea(std::string_view area) const {
  auto b = AreaBase(area);
  if (!b) return b.error();
  return readJamBase(*b);
}

std::vector<std::string> Crashmail::InboundFiles() const { return listDir(inbound_); }

// The log path is the quoted value of a LOGFILE line after the configuration's first line. An
// unreadable configuration, no such line or an unreadable log all give "".
std::string Crashmail::Log() const {
  auto cfg = base::readFile(config_);
  if (!cfg) return "";
  const std::size_t at = cfg->find("\nLOGFILE ");
  if (at == std::string::npos) return "";
  return base::readFile(quoted(std::string_view(*cfg).substr(at + 1, cfg->find('\n', at + 1) - at - 1)))
      .value_or(std::string());
}

}  // namespace qvtest
