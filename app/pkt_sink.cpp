// The echomail packet sink.
#include <string_view>

#include <fmt/format.h>

#include "app/sinks.h"
#include "app/version.h"
#include "ftn/pkt.h"

namespace app {

namespace {

const std::string& stringOrString(const std::string& a, const std::string& b) { return a.empty() ? b : a; }
const ftn::FtnAddr& addrOrAddr(const ftn::FtnAddr& a, const ftn::FtnAddr& b) { return a.isZero() ? b : a; }
std::int64_t intOrInt(std::int64_t a, std::int64_t b) { return a > 0 ? a : b; }

// Feed text must not forge packet structure: a NUL would end a field early,
// a 01 byte at a line start would make a kludge line.
void blankControlBytes(std::string& s) {
  for (char& c : s)
    if (c == '\0' || c == '\x01') c = ' ';
}

// A tosser takes a body line beginning with "SEEN-BY:" for a distribution
// line, and counts a carriage return as a line end.
void guardSeenBy(std::string& line) {
  static constexpr std::string_view kSeenBy = "SEEN-BY:";
  for (std::size_t start = 0;;) {
    if (line.compare(start, kSeenBy.size(), kSeenBy) == 0) {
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
  guardSeenBy(line);
  lines.push_back(std::move(line));
}

// The lines of `text` (split at line feeds), guarded as addBodyLine does.
// The checks are skipped for the lines of a text that has nothing to guard.
void addBodyLines(std::vector<std::string>& lines, std::string_view text) {
  const bool controls =
      text.find('\0') != std::string_view::npos || text.find('\x01') != std::string_view::npos;
  const bool seenBy = text.find("SEEN-BY:") != std::string_view::npos;
  // Room for the lines (guessed from the length), the empty line, the link
  // and the lines of the tearline, origin, SEEN-BY and PATH.
  lines.reserve(lines.size() + text.size() / 48 + 8);
  for (std::size_t start = 0;;) {
    std::size_t nl = text.find('\n', start);
    std::string& line =
        lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (controls) blankControlBytes(line);
    if (seenBy) guardSeenBy(line);
    if (nl == std::string_view::npos) return;
    start = nl + 1;
  }
}

class pktSink final : public articleSink {
 public:
  pktSink(const config& cfg, const configFeed& feed) : cfg_(cfg), feed_(feed) {}

  base::Status Write(const article& a) override {
    if (!pkt_) {
      auto p = ftn::CreatePktFile(cfg_.InboundDir, ftn::FlagNameIsDir | ftn::FlagAtomicCreation, cfg_.fromFtn,
                                  cfg_.toFtn, base::now(), cfg_.PktPassword);
      if (!p) return base::Error::wrap("error opening output pkt file: " + p.error().message(), p.error());
      pkt_ = std::move(*p);
    }

    ftn::Message msg;
    msg.FromName = stringOrString(feed_.FromName, cfg_.FromName);
    msg.FromAddr = addrOrAddr(feed_.fromFtn, cfg_.fromFtn);
    msg.ToName = stringOrString(feed_.ToName, cfg_.ToName);
    msg.ToAddr = cfg_.toFtn;
    msg.Datetime = a.datetime;
    msg.Attribute = 0;
    msg.Subj = a.subj;
    blankControlBytes(msg.Subj);
    msg.Echo = feed_.Echo;
    if (a.text.empty()) addBodyLine(msg.Text, a.subj);
    else addBodyLines(msg.Text, a.text);
    msg.Text.emplace_back();
    addBodyLine(msg.Text, a.url);

    if (!a.GUID.empty()) {
      seed_.assign(a.GUID);
      base::appendFull(seed_, a.datetime);
      msg.GenMsgIdFromString(seed_);
    } else {
      msg.GenMsgId();
    }
    msg.SetPid(kProductName, kVersion, "");
    if (auto st = msg.SetCharset(ftn::charmapName(feed_.charmap)); !st) return st;
    msg.Transliterate = feed_.transliterate;
    msg.SetTzutc();
    msg.SetTearLine(stringOrString(feed_.Tearline, cfg_.Tearline));
    msg.SetOrigin(stringOrString(feed_.Origin, cfg_.Origin));
    msg.AppendSeenbyAndPath();

    if (auto st = pkt_->WriteMessage(msg); !st) {
      (void)pkt_->Close();
      pkt_.reset();
      writtenMessages_ = 0;
      return st;
    }
    ++writtenMessages_;
    std::int64_t limit = intOrInt(feed_.PktMaxMessages, cfg_.PktMaxMessages);
    if (limit > 0 && writtenMessages_ >= limit) return Close();
    return base::ok();
  }

  base::Status Close() override {
    if (!pkt_) return base::ok();
    auto st = pkt_->Close();
    pkt_.reset();
    writtenMessages_ = 0;
    return st;
  }

  std::string String() const override { return pkt_ ? "pkt file " + pkt_->String() : "pkt"; }

 private:
  const config& cfg_;
  const configFeed& feed_;
  std::unique_ptr<ftn::Pkt> pkt_;
  std::int64_t writtenMessages_ = 0;
  std::string seed_;  // the MSGID seed, kept for its buffer
};

}  // namespace

std::unique_ptr<articleSink> newPktSink(const config& cfg, const configFeed& feed) {
  return std::make_unique<pktSink>(cfg, feed);
}

}  // namespace app
