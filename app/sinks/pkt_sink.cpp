// The echomail packet sink.
#include <unistd.h>

#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "app/sinks/sinks.h"
#include "app/version.h"
#include "base/one_line.h"
#include "ftn/pkt.h"
#include "ftn/subject.h"

namespace app {

namespace {

// Feed text must not forge packet structure: a NUL would end a field early,
// a 01 byte at a line start would make a kludge line.
void blankControlBytes(std::string& s) {
  for (char& c : s)
    if (c == '\0' || c == '\x01') c = ' ';
}

// Body lines that a reader takes for the message's own structure: a
// tosser reads a line beginning with "SEEN-BY:" as a distribution line, a
// gateway drops lines beginning "SEEN-BY" or "AREA:" (any case; a second
// AREA line gives the article a second area), and a reader may end the text
// at a tearline ("---") or an origin line. Such a line of the article gets a
// leading blank, so that the tearline and the origin line are always the
// message's own and always at its end. A carriage return counts as a line
// end too. Each start comes with the place of a byte of it that is rare in
// text, where a search for it begins.
struct Guarded {
  std::string_view start;
  std::size_t rare;
  bool anyCase;  // ASCII letters compared without regard to case
};
constexpr Guarded kGuarded[] = {
    {"SEEN-BY", 4, false}, {"AREA:", 4, true}, {"---", 0, false}, {" * Origin: ", 1, false}};

bool startsWith(std::string_view s, const Guarded& g) {
  if (!g.anyCase) return s.starts_with(g.start);
  if (s.size() < g.start.size()) return false;
  for (std::size_t i = 0; i < g.start.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != g.start[i]) return false;
  }
  return true;
}

// Whether a guarded start occurs anywhere in `text`: only the places of its
// rare byte ('-', ':' or '*', found with memchr) are compared.
bool needsGuard(std::string_view text) {
  for (const Guarded& g : kGuarded) {
    const char rare = g.start[g.rare];
    for (std::size_t i = g.rare; i < text.size();) {
      const void* hit = std::memchr(text.data() + i, rare, text.size() - i);
      if (hit == nullptr) break;
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      if (startsWith(text.substr(at - g.rare), g)) return true;
      i = at + 1;
    }
  }
  return false;
}

// Whether the first line of a text would pass for a mail header with a
// gateway that reads the message as an article: a field name (printable
// ASCII without blanks) and ":", or "From ". Taken as a header, the line
// would be lost from the body, and a feed could set the article's headers
// ("Control: cancel ...").
bool looksLikeHeader(std::string_view line) {
  if (line.starts_with("From ")) return true;
  std::size_t i = 0;
  while (i < line.size() && line[i] > ' ' && line[i] < 0x7F && line[i] != ':') ++i;
  return i > 0 && i < line.size() && line[i] == ':';
}

// Gives each guarded line start of `line` a leading blank; with `first`,
// also its start when it looks like a mail header.
void guardLine(std::string& line, bool first) {
  for (std::size_t start = 0;;) {
    bool guarded = false;
    for (const Guarded& g : kGuarded) {
      if (startsWith(std::string_view(line).substr(start), g)) {
        guarded = true;
        break;
      }
    }
    if (!guarded && first && start == 0) guarded = looksLikeHeader(line);
    if (guarded) {
      line.insert(start, 1, ' ');
      ++start;
    }
    std::size_t cr = line.find('\r', start);
    if (cr == std::string::npos) return;
    start = cr + 1;
  }
}

void addBodyLine(std::vector<std::string>& lines, std::string line) {
  blankControlBytes(line);
  guardLine(line, lines.empty());
  lines.push_back(std::move(line));
}

// The lines of `text` (split at line feeds), guarded as addBodyLine does.
// The checks are skipped for the lines of a text that has nothing to guard
// after its first line.
void addBodyLines(std::vector<std::string>& lines, std::string_view text) {
  const bool controls =
      text.find('\0') != std::string_view::npos || text.find('\x01') != std::string_view::npos;
  const bool guard = needsGuard(text);
  bool first = lines.empty();
  // Room for the lines (guessed from the length), the empty line, the link
  // and the lines of the tearline, origin, SEEN-BY and PATH.
  lines.reserve(lines.size() + text.size() / 48 + 8);
  for (std::size_t start = 0;;) {
    std::size_t nl = text.find('\n', start);
    std::string& line =
        lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (controls) blankControlBytes(line);
    if (guard || first) guardLine(line, first);
    first = false;
    if (nl == std::string_view::npos) return;
    start = nl + 1;
  }
}

class pktSink final : public articleSink {
 public:
  pktSink(const config& cfg, const configFeed& feed) : cfg_(cfg), feed_(feed) {}
  // A packet that was never finished is not left behind.
  ~pktSink() override { discard(); }

  base::Status Write(const article& a) override {
    if (!pkt_) {
      auto p = ftn::CreatePktFile(cfg_.InboundDir, ftn::FlagNameIsDir | ftn::FlagAtomicCreation, cfg_.fromFtn,
                                  cfg_.toFtn, base::now(), cfg_.PktPassword);
      if (!p) return base::Error::wrap("error opening output pkt file: " + p.error().message(), p.error());
      pkt_ = std::move(*p);
    }

    ftn::Message msg;
    msg.FromName = feed_.fromName;
    msg.FromAddr = feed_.fromFtn;
    msg.ToName = feed_.toName;
    msg.ToAddr = cfg_.toFtn;
    msg.Datetime = a.datetime;
    msg.Attribute = 0;
    msg.Subj = base::oneLine(a.subj);
    msg.Echo = feed_.Echo;
    if (a.text.empty()) addBodyLine(msg.Text, msg.Subj);
    else addBodyLines(msg.Text, a.text);
    msg.Text.emplace_back();
    addBodyLine(msg.Text, a.url);
    // The tidy layout ends a subject too long for its field with "...", at
    // a word; a body made of the subject keeps it whole.
    if (feed_.tidy)
      msg.Subj = ftn::fitSubject({feed_.charmap, feed_.transliterate, feed_.softCr, a.language}, msg.Subj);

    // The same item always gets the same MSGID, so that a tosser's
    // duplicate check catches a copy written again: from its GUID, else its
    // own link, else its title, each followed by its date; an undated item's
    // from its identifier alone, as its date is the run's.
    if (!a.undatedId.empty()) {
      seed_.assign(a.undatedId);
    } else {
      seed_.assign(!a.GUID.empty() ? a.GUID : !a.link.empty() ? a.link : a.subj);
      base::appendFull(seed_, a.datetime);
    }
    msg.GenMsgIdFromString(seed_);
    msg.SetPid(kProductName, kVersion, "");
    if (auto st = msg.SetCharset(ftn::charmapName(feed_.charmap)); !st) return st;
    msg.Transliterate = feed_.transliterate;
    msg.Language = a.language;
    msg.softCr = feed_.softCr;
    msg.SetTzutc();
    msg.SetTearLine(feed_.tearline);
    msg.SetOrigin(feed_.origin);
    msg.AppendSeenbyAndPath();

    base::Status st;
    try {
      st = pkt_->WriteMessage(msg);
    } catch (...) {
      discard();  // part of a message may be in the packet
      throw;
    }
    if (!st) {
      (void)pkt_->Close();
      pkt_.reset();
      writtenMessages_ = 0;
      return st;
    }
    ++writtenMessages_;
    if (feed_.pktMaxMessages > 0 && writtenMessages_ >= feed_.pktMaxMessages) return Close();
    return base::ok();
  }

  base::Status Close() override {
    if (!pkt_) return base::ok();
    auto st = pkt_->Close();
    pkt_.reset();
    if (st) settled_ += writtenMessages_;
    writtenMessages_ = 0;
    return st;
  }

  std::int64_t Settled() const override { return settled_; }
  bool SettlesByItself() const override { return feed_.pktMaxMessages > 0; }

  std::string String() const override { return pkt_ ? "pkt file " + pkt_->String() : "pkt"; }

 private:
  // Drops the open packet: its file, still under its temporary name (the
  // final name ending in "_"), is removed.
  void discard() noexcept {
    if (!pkt_) return;
    std::string temp = pkt_->String();
    if (!temp.empty()) temp.back() = '_';
    pkt_.reset();
    writtenMessages_ = 0;
    ::unlink(temp.c_str());
  }

  const config& cfg_;
  const configFeed& feed_;
  std::unique_ptr<ftn::Pkt> pkt_;
  std::int64_t writtenMessages_ = 0;
  std::int64_t settled_ = 0;  // messages in the packets finished
  std::string seed_;  // the MSGID seed, kept for its buffer
};

}  // namespace

std::unique_ptr<articleSink> newPktSink(const config& cfg, const configFeed& feed) {
  return std::make_unique<pktSink>(cfg, feed);
}

}  // namespace app
