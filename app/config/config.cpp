#include "app/config/config.h"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "app/net/http.h"
#include "base/ascii.h"
#include "base/file.h"
#include "base/log.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/url_redact.h"
#include "base/utf8.h"

namespace app {

namespace {

// The default bound on the feeds that run at once: a few feeds per core, so
// that fetching (waiting on the network) and parsing overlap.
std::size_t defaultParallelFeeds() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(16, std::size_t{8} * cores);
}

// Walks the YAML node tree into the records, collecting every type mismatch
// (with its line) instead of stopping at the first.
class Decoder {
 public:
  std::vector<std::string> errors;

  void text(const YAML::Node& n, std::string& out) {
    switch (n.Type()) {
      case YAML::NodeType::Null:
      case YAML::NodeType::Undefined: out.clear(); return;
      case YAML::NodeType::Scalar: out = n.Scalar(); return;
      default: mismatch(n, "string");
    }
  }

  // true or false, as YAML writes them (also True, TRUE, False, FALSE).
  void boolean(const YAML::Node& n, bool& out) {
    if (n.IsNull()) { out = false; return; }
    const std::string& v = n.IsScalar() ? n.Scalar() : std::string();
    if (n.IsScalar() && n.Tag() != "!" && (v == "true" || v == "True" || v == "TRUE")) out = true;
    else if (n.IsScalar() && n.Tag() != "!" && (v == "false" || v == "False" || v == "FALSE")) out = false;
    else mismatch(n, "bool");
  }

  void boolean(const YAML::Node& n, std::optional<bool>& out) {
    if (n.IsNull()) { out.reset(); return; }
    bool b = false;
    boolean(n, b);
    out = b;
  }

  void integer(const YAML::Node& n, std::int64_t& out) {
    if (n.IsNull()) { out = 0; return; }
    if (!n.IsScalar()) { mismatch(n, "int64"); return; }
    // A quoted scalar is text, even when it holds digits.
    if (n.Tag() == "!" || !parseInt(n.Scalar(), out)) mismatch(n, "int64");
  }

  void pairs(const YAML::Node& n, std::vector<Pair>& out) {
    out.clear();
    if (n.IsNull()) return;
    if (!n.IsSequence()) { mismatch(n, "[][2]string"); return; }
    for (const auto& el : n) {
      Pair p;
      if (el.IsNull()) {
        // A missing pair decodes as two empty texts.
      } else if (!el.IsSequence()) {
        mismatch(el, "[2]string");
      } else if (el.size() != 2) {
        add(el, fmt::format("a pair needs exactly 2 elements, this one has {}", el.size()));
      } else {
        text(el[0], p[0]);
        text(el[1], p[1]);
      }
      out.push_back(std::move(p));
    }
  }

  // Calls `field(key, value)` for each entry of a mapping, in order, so that
  // the last occurrence of a key wins.
  // `field` returns false for a key it does not know; such keys are noted
  // in `unknown` and otherwise ignored.
  void mapping(const YAML::Node& n, const char* into, std::size_t feedIndex,
               const std::function<bool(const std::string&, const YAML::Node&)>& field) {
    if (n.IsNull()) return;
    if (!n.IsMap()) { mismatch(n, into); return; }
    for (const auto& kv : n) {
      if (!kv.first.IsScalar()) continue;
      if (!field(kv.first.Scalar(), kv.second))
        unknown.push_back(UnknownKey{kv.first.Scalar(), kv.first.Mark().line + 1, feedIndex});
    }
  }

  std::vector<UnknownKey> unknown;

  void feed(const YAML::Node& n, configFeed& f, std::size_t index) {
    mapping(n, "configFeed", index, [&](const std::string& k, const YAML::Node& v) {
      if (k == "url") text(v, f.Url);
      else if (k == "timestamp_file") text(v, f.TimestampFile);
      else if (k == "output_file") text(v, f.OutputFile);
      else if (k == "echo") text(v, f.Echo);
      else if (k == "regexp_replaces") pairs(v, f.RegexpReplaces);
      else if (k == "shorten_url_longer") integer(v, f.ShortenUrlLonger);
      else if (k == "from_name") text(v, f.FromName);
      else if (k == "from_addr") text(v, f.FromAddr);
      else if (k == "to_name") text(v, f.ToName);
      else if (k == "tearline") text(v, f.Tearline);
      else if (k == "origin") text(v, f.Origin);
      else if (k == "pkt_max_messages") integer(v, f.PktMaxMessages);
      else if (k == "charset") text(v, f.Charset);
      else if (k == "transliterate") boolean(v, f.Transliterate);
      else if (k == "body") text(v, f.Body);
      else if (k == "undated") text(v, f.Undated);
      else if (k == "soft_cr") text(v, f.SoftCr);
      else if (k == "max_feed_size") integer(v, f.MaxFeedSize);
      else if (k == "conditional_get") boolean(v, f.ConditionalGet);
      else if (k == "user_agent") text(v, f.UserAgent);
      else if (k == "resolve_links") boolean(v, f.ResolveLinks);
      else if (k == "new_items") text(v, f.NewItems);
      else if (k == "max_items_per_run") integer(v, f.MaxItemsPerRun);
      else return false;
      return true;
    });
  }

  void top(const YAML::Node& n, config& c) {
    mapping(n, "config", 0, [&](const std::string& k, const YAML::Node& v) {
      if (k == "from_name") text(v, c.FromName);
      else if (k == "from_addr") text(v, c.FromAddr);
      else if (k == "to_addr") text(v, c.ToAddr);
      else if (k == "to_name") text(v, c.ToName);
      else if (k == "pkt_password") text(v, c.PktPassword);
      else if (k == "inbound_dir") text(v, c.InboundDir);
      else if (k == "logfile") text(v, c.Logfile);
      else if (k == "tearline") text(v, c.Tearline);
      else if (k == "origin") text(v, c.Origin);
      else if (k == "pkt_max_messages") integer(v, c.PktMaxMessages);
      else if (k == "max_parallel_feeds") integer(v, c.MaxParallelFeeds);
      else if (k == "max_feed_size") integer(v, c.MaxFeedSize);
      else if (k == "replaces") pairs(v, c.Replaces);
      else if (k == "charset") text(v, c.Charset);
      else if (k == "transliterate") boolean(v, c.Transliterate);
      else if (k == "body") text(v, c.Body);
      else if (k == "undated") text(v, c.Undated);
      else if (k == "soft_cr") text(v, c.SoftCr);
      else if (k == "conditional_get") boolean(v, c.ConditionalGet);
      else if (k == "user_agent") text(v, c.UserAgent);
      else if (k == "resolve_links") boolean(v, c.ResolveLinks);
      else if (k == "run_summary") boolean(v, c.RunSummary);
      else if (k == "new_items") text(v, c.NewItems);
      else if (k == "max_items_per_run") integer(v, c.MaxItemsPerRun);
      else if (k == "feeds") {
        c.Feeds.clear();
        if (v.IsNull()) return true;
        if (!v.IsSequence()) { mismatch(v, "[]configFeed"); return true; }
        for (const auto& el : v) {
          configFeed f;
          feed(el, f, c.Feeds.size() + 1);
          c.Feeds.push_back(std::move(f));
        }
      } else {
        return false;
      }
      return true;
    });
  }

 private:
  static bool parseInt(const std::string& s, std::int64_t& out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int base = 10;
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'o' || s[i + 1] == 'b')) {
      base = s[i + 1] == 'x' ? 16 : s[i + 1] == 'o' ? 8 : 2;
      i += 2;
    }
    if (i >= s.size()) return false;
    unsigned __int128 v = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c == '_' && base != 10) continue;
      else return false;
      if (d >= base) return false;
      v = v * base + d;
      if (v > static_cast<unsigned __int128>(INT64_MAX) + 1) return false;
    }
    if (!neg && v > INT64_MAX) return false;
    out = neg ? static_cast<std::int64_t>(-static_cast<__int128>(v)) : static_cast<std::int64_t>(v);
    return true;
  }

  static std::string kind(const YAML::Node& n) {
    switch (n.Type()) {
      case YAML::NodeType::Map: return "!!map";
      case YAML::NodeType::Sequence: return "!!seq";
      default: break;
    }
    std::string s = n.Scalar();
    if (s.size() > 40) s = s.substr(0, 40) + "...";
    return "!!str `" + s + "`";
  }

  void mismatch(const YAML::Node& n, const char* into) {
    add(n, fmt::format("cannot unmarshal {} into {}", kind(n), into));
  }

  void add(const YAML::Node& n, std::string what) {
    errors.push_back(fmt::format("line {}: {}", n.Mark().line + 1, what));
  }
};

// A tab, which YAML never takes for indentation, is named when the line of
// a syntax error holds one (the reader's own message does not say so).
std::string tabHint(std::string_view yaml, int line) {
  if (line < 0) return {};
  std::size_t pos = 0;
  for (int i = 0; i < line; ++i) {
    pos = yaml.find('\n', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  const std::string_view text = yaml.substr(pos, yaml.find('\n', pos) - pos);
  if (text.find('\t') == std::string_view::npos) return {};
  return " (the line holds a tab: YAML indents with spaces only)";
}

}  // namespace

base::Result<config> decodeConfig(std::string_view yaml) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(yaml));
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return base::Error(fmt::format("yaml: {}", e.msg));
    return base::Error(fmt::format("yaml: line {}: {}{}", e.mark.line + 1, e.msg, tabHint(yaml, e.mark.line)));
  } catch (const std::exception& e) {
    return base::Error(fmt::format("yaml: {}", e.what()));
  }
  config c;
  Decoder d;
  try {
    d.top(root, c);
  } catch (const std::exception& e) {
    return base::Error(fmt::format("yaml: {}", e.what()));
  }
  if (!d.errors.empty()) {
    std::string msg = "yaml: unmarshal errors:";
    for (const auto& e : d.errors) msg += "\n  " + e;
    return base::Error(std::move(msg));
  }
  c.unknownKeys = std::move(d.unknown);
  return c;
}

base::Result<config> newConfig(const std::string& path) {
  auto data = base::readFile(path);
  if (!data) return data.error();
  auto c = decodeConfig(*data);
  if (!c) {
    return base::Error::wrap(
        fmt::format("bad config syntax in file {}: {}", base::quote(path), c.error().message()), c.error());
  }
  return c;
}

namespace {

// The file a path names, as one text: the file itself resolved
// when it exists (a symbolic link to another feed's file is that file),
// else its directory resolved (symbolic links followed, "." and ".." gone)
// and its own name, so that d/f.ts, ./d/f.ts and a path through a link to d
// compare equal.
std::string fileKey(const std::string& path, const std::string& dir) {
  std::string key;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    key = real;
    std::free(real);
    return key;
  }
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    key = real;
    std::free(real);
  } else {
    key = base::cleanPath(dir);
  }
  return base::joinPath(key, base::basePath(path));
}

constexpr std::string_view kTopKeys[] = {
    "from_name", "from_addr", "to_addr",  "to_name",          "pkt_password",       "inbound_dir",
    "logfile",   "tearline",  "origin",   "pkt_max_messages", "max_parallel_feeds", "max_feed_size",
    "replaces",  "charset",   "transliterate", "body",   "undated", "feeds",
    "soft_cr",
    "conditional_get", "user_agent", "resolve_links",
    "run_summary",
    "new_items", "max_items_per_run"};
constexpr std::string_view kFeedKeys[] = {
    "url",       "timestamp_file", "output_file", "echo",    "regexp_replaces",  "shorten_url_longer",
    "from_name", "from_addr",      "to_name",     "tearline", "origin",          "pkt_max_messages",
    "max_feed_size", "charset",    "transliterate", "body",  "undated",
    "soft_cr",
    "conditional_get", "user_agent", "resolve_links",
    "new_items", "max_items_per_run"};

// The value of a "body" key; none when it is not one.
std::optional<feeds::BodySource> bodySource(std::string_view name) {
  if (name == "description") return feeds::BodySource::kDescription;
  if (name == "content") return feeds::BodySource::kContent;
  return std::nullopt;
}

// Edits (insert, delete, change, swap of neighbours) from a to b, letter case
// ignored.
std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const bool same = base::asciiLower(a[i - 1]) == base::asciiLower(b[j - 1]);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && base::asciiLower(a[i - 1]) == base::asciiLower(b[j - 2]) && base::asciiLower(a[i - 2]) == base::asciiLower(b[j - 1]))
        cur[j] = std::min(cur[j], prev2[j - 2] + 1);
    }
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[m];
}

}  // namespace

std::string nearestKey(std::string_view key, bool inFeed) {
  // Keys longer than any known one by far are not worth comparing.
  if (key.size() > 64) return {};
  std::string_view best;
  std::size_t bestDistance = SIZE_MAX;
  auto consider = [&](std::string_view known) {
    std::size_t d = editDistance(key, known);
    // A key cut short ("timestamp" for "timestamp_file") counts as near.
    if (key.size() >= 3 && known.size() > key.size() && editDistance(key, known.substr(0, key.size())) == 0)
      d = std::min<std::size_t>(d, 1);
    if (d < bestDistance) bestDistance = d, best = known;
  };
  if (inFeed) for (auto k : kFeedKeys) consider(k);
  else for (auto k : kTopKeys) consider(k);
  const std::size_t limit = std::max<std::size_t>(2, best.size() / 3);
  return bestDistance <= limit ? std::string(best) : std::string();
}

std::string unknownKeyWarning(const UnknownKey& k) {
  // A key is shown with at most 64 characters: a hostile file cannot make a
  // log line of megabytes.
  std::string_view shown(k.key);
  std::string cut;
  if (base::utf8::prefixBytes(shown, 64) < shown.size()) {
    cut = std::string(shown.substr(0, base::utf8::prefixBytes(shown, 64))) + "...";
    shown = cut;
  }
  std::string msg = fmt::format("unknown key {} on line {} is ignored", base::quote(shown), k.line);
  if (std::string near = nearestKey(k.key, k.feed != 0); !near.empty()) msg += fmt::format("; did you mean {}?", near);
  return msg;
}

namespace {

// The values of "undated": fail the feed, or write each undated item once.
constexpr std::string_view kUndatedValues = "refuse, first_seen";
bool isUndatedValid(const std::string& v) { return v.empty() || v == "refuse" || v == "first_seen"; }

// The value of a "soft_cr" key (empty: keep); none when it is not one.
constexpr std::string_view kSoftCrValues = "keep, latin_h";
std::optional<ftn::SoftCr> softCrOf(std::string_view v) {
  if (v.empty() || v == "keep") return ftn::SoftCr::Keep;
  if (v == "latin_h") return ftn::SoftCr::LatinH;
  return std::nullopt;
}

// A User-Agent goes into a request header as it is: no control characters.
bool isUserAgentValid(const std::string& agent) {
  for (unsigned char ch : agent)
    if ((ch < 0x20 && ch != '\t') || ch == 0x7F) return false;
  return true;
}

// The values of "new_items": by date after the stored time, or by identity.
constexpr std::string_view kNewItemsValues = "newer, unseen";
bool isNewItemsValid(const std::string& v) { return v.empty() || v == "newer" || v == "unseen"; }

bool isEchoNameValid(const std::string& echo) {
  if (echo.size() > 60) return false;
  for (unsigned char ch : echo)
    if (ch < 33 || ch > 126) return false;
  return true;
}

}  // namespace

base::Status config::validate(std::vector<base::Error>* every) {
  // 0. Keys the file held that match no field: ignored, but said.
  for (const UnknownKey& k : unknownKeys) base::logLine(unknownKeyWarning(k));

  // A broken rule: the run stops at the first; --check notes each and goes
  // on with what does not depend on it.
  std::optional<base::Error> first;
  auto broken = [&](base::Error e) {
    if (!first) first = e;
    if (every) every->push_back(std::move(e));
    return every == nullptr;  // true: stop here
  };
  auto result = [&]() -> base::Status {
    if (first) return *first;
    return base::ok();
  };

  // 1. Top-level text fields in field order: required ones, then defaults.
  struct Mark {
    std::string* field;
    const char* name;
    bool required;
    const char* def;
  };
  const Mark marks[] = {
      {&FromName, "FromName", false, "RSS Robot"}, {&FromAddr, "FromAddr", true, nullptr},
      {&ToAddr, "ToAddr", false, nullptr},         {&ToName, "ToName", false, "All"},
      {&PktPassword, "PktPassword", false, nullptr}, {&InboundDir, "InboundDir", true, nullptr},
      {&Logfile, "Logfile", false, nullptr},       {&Tearline, "Tearline", false, "quorvane"},
      {&Origin, "Origin", false, "RSS Robot"},
  };
  for (const Mark& m : marks) {
    if (!m.field->empty()) continue;
    if (m.required) {
      if (broken(base::Error(fmt::format("{} is not defined in the config", base::quote(m.name))))) return result();
      continue;
    }
    if (m.def) *m.field = m.def;
  }

  // 2. At least one feed.
  if (Feeds.empty() && broken(base::Error("list of \"feeds\" is empty in the config"))) return result();

  // 2a. The bounds of a run: never negative; 0 takes the default.
  if (MaxParallelFeeds < 0 &&
      broken(base::Error(fmt::format("\"max_parallel_feeds\" {} can't be negative", MaxParallelFeeds))))
    return result();
  if (MaxParallelFeeds <= 0) MaxParallelFeeds = static_cast<std::int64_t>(defaultParallelFeeds());
  if (MaxFeedSize < 0 && broken(base::Error(fmt::format("\"max_feed_size\" {} can't be negative", MaxFeedSize))))
    return result();
  if (MaxFeedSize <= 0) MaxFeedSize = net::kDefaultMaxBodyBytes;

  // 3. Each feed entry, all checks before the next entry.
  std::vector<std::string> timestampKeys(Feeds.size());
  std::vector<std::string> outputKeys;
  outputKeys.reserve(Feeds.size());
  for (std::size_t i = 0; i < Feeds.size(); ++i) {
    configFeed& f = Feeds[i];
    f.displayUrl = base::redactUrl(f.Url);
    if (f.Url.empty() &&
        broken(base::Error(
            fmt::format("{} is not defined for {} feed in the config", base::quote("Url"), f.displayUrl))))
      return result();
    if (f.TimestampFile.empty()) {
      if (broken(base::Error(
              fmt::format("{} is not defined for {} feed in the config", base::quote("TimestampFile"), f.displayUrl))))
        return result();
    } else if (std::string dir = base::dirPath(f.TimestampFile); !base::isDirectory(dir)) {
      if (broken(base::Error(fmt::format("directory {} for the \"timestamp_file\" {} does not exist",
                                         base::quote(dir), base::quote(f.TimestampFile)))))
        return result();
    } else {
      // Two feeds sharing a timestamp file would overwrite each other's time.
      timestampKeys[i] = fileKey(f.TimestampFile, dir);
      for (std::size_t j = 0; j < i; ++j) {
        if (timestampKeys[j] == timestampKeys[i] &&
            broken(base::Error(fmt::format("feeds {} and {} cannot use the same \"timestamp_file\" {}",
                                           Feeds[j].displayUrl, f.displayUrl, base::quote(f.TimestampFile)))))
          return result();
      }
    }
    // Two feeds sharing a digest would each cut back the other's entries
    // when a write fails: the names are compared resolved, as above.
    outputKeys.push_back(f.OutputFile.empty() ? std::string() : fileKey(f.OutputFile, base::dirPath(f.OutputFile)));
    if (!f.OutputFile.empty()) {
      for (std::size_t j = 0; j < i; ++j) {
        if (outputKeys[j] == outputKeys[i]) {
          if (broken(base::Error(
                  fmt::format("cannot use the same {} file more than once", base::quote(f.OutputFile)))))
            return result();
          break;
        }
      }
    }
    if (!f.Echo.empty() && !isEchoNameValid(f.Echo) &&
        broken(base::Error(fmt::format("\"Echo\" name {} can't be longer than 60 characters or include non-valid ASCII",
                                       base::quote(f.Echo)))))
      return result();
    if (f.Echo.empty() && f.OutputFile.empty() &&
        broken(base::Error(fmt::format("either \"echo\" or \"file\" should be defined for {} feed", f.displayUrl))))
      return result();
    if (f.MaxFeedSize < 0 &&
        broken(base::Error(
            fmt::format("\"max_feed_size\" {} for {} feed can't be negative", f.MaxFeedSize, f.displayUrl))))
      return result();
    if (f.MaxFeedSize <= 0) f.MaxFeedSize = MaxFeedSize;
    f.replaces.clear();
    for (const Pair& p : f.RegexpReplaces) {
      RE2::Options opts;
      opts.set_log_errors(false);
      auto re = std::make_shared<const RE2>(p[0], opts);
      if (!re->ok()) {
        base::Error cause("error parsing regexp: " + re->error());
        if (broken(base::Error::wrap(fmt::format("bad \"regexp_replaces\" {} for {} feed: {}",
                                                 base::quote(f.RegexpReplaces), f.displayUrl, cause.message()),
                                     cause)))
          return result();
        break;  // the message names the whole list: once per feed
      }
      f.replaces.push_back(regexpReplace{std::move(re), p[1]});
    }
    if (!f.FromAddr.empty()) {
      if (auto a = ftn::NewFtnAddr(f.FromAddr)) {
        f.fromFtn = *a;
      } else if (broken(base::Error::wrap(fmt::format("error parsing \"from_addr\" {} for {} feed : {}",
                                                      base::quote(f.FromAddr), f.displayUrl, a.error().message()),
                                          a.error()))) {
        return result();
      }
    }
    if (!f.Charset.empty() && !ftn::charmapByName(f.Charset) &&
        broken(base::Error(fmt::format("unsupported \"charset\" {} for {} feed: use one of {}",
                                       base::quote(f.Charset), f.displayUrl, ftn::charmapNames()))))
      return result();
    if (!f.Body.empty() && !bodySource(f.Body) &&
        broken(base::Error(fmt::format("unsupported \"body\" {} for {} feed: use one of description, content",
                                       base::quote(f.Body), f.displayUrl))))
      return result();
    if (!isUndatedValid(f.Undated) &&
        broken(base::Error(fmt::format("unsupported \"undated\" {} for {} feed: use one of {}",
                                       base::quote(f.Undated), f.displayUrl, kUndatedValues))))
      return result();
    if (!softCrOf(f.SoftCr) &&
        broken(base::Error(fmt::format("unsupported \"soft_cr\" {} for {} feed: use one of {}",
                                       base::quote(f.SoftCr), f.displayUrl, kSoftCrValues))))
      return result();
    if (!isUserAgentValid(f.UserAgent) &&
        broken(base::Error(fmt::format("\"user_agent\" {} for {} feed can't hold control characters",
                                       base::quote(f.UserAgent), f.displayUrl))))
      return result();
    if (!isNewItemsValid(f.NewItems) &&
        broken(base::Error(fmt::format("unsupported \"new_items\" {} for {} feed: use one of {}",
                                       base::quote(f.NewItems), f.displayUrl, kNewItemsValues))))
      return result();
    if (f.MaxItemsPerRun < 0 &&
        broken(base::Error(
            fmt::format("\"max_items_per_run\" {} for {} feed can't be negative", f.MaxItemsPerRun, f.displayUrl))))
      return result();
  }

  // 4. The literal replacer.
  if (!Replaces.empty()) replacer = std::make_shared<const Replacer>(Replaces);

  // 5. Own address (a missing one is already reported).
  if (!FromAddr.empty()) {
    if (auto from = ftn::NewFtnAddr(FromAddr)) {
      fromFtn = *from;
    } else if (broken(base::Error::wrap(
                   fmt::format("error parsing \"from_addr\" {}: {}", base::quote(FromAddr), from.error().message()),
                   from.error()))) {
      return result();
    }
  }
  // Each feed's message fields, falling back on the top-level ones.
  for (configFeed& f : Feeds) {
    if (f.fromFtn.isZero()) f.fromFtn = fromFtn;
    f.fromName = f.FromName.empty() ? FromName : f.FromName;
    f.toName = f.ToName.empty() ? ToName : f.ToName;
    f.tearline = f.Tearline.empty() ? Tearline : f.Tearline;
    f.origin = f.Origin.empty() ? Origin : f.Origin;
    f.pktMaxMessages = f.PktMaxMessages > 0 ? f.PktMaxMessages : PktMaxMessages;
  }

  // 6. Destination address.
  if (!ToAddr.empty()) {
    if (auto to = ftn::NewFtnAddr(ToAddr)) {
      toFtn = *to;
    } else if (broken(base::Error::wrap(
                   fmt::format("error parsing \"to_addr\" {}: {}", base::quote(ToAddr), to.error().message()),
                   to.error()))) {
      return result();
    }
  } else {
    toFtn = fromFtn;
    toFtn.Point = 0;
  }

  // 7. Inbound directory (a missing setting is already reported).
  if (!InboundDir.empty() && !base::isDirectory(InboundDir) &&
      broken(base::Error(
          fmt::format("inbound directory {} does not exist or is not a directory", base::quote(InboundDir)))))
    return result();

  // 8. Packet password: at most 8 bytes; the password itself is never logged.
  if (PktPassword.size() > 8) {
    base::logLine("\"Pkt_password\" is too long, truncated to 8 characters");
    PktPassword.resize(8);
  }

  // 9. Character set of the messages, each feed's falling back on this one.
  auto charmap = Charset.empty() ? std::optional(ftn::Charmap::CP866) : ftn::charmapByName(Charset);
  if (!charmap) {
    if (broken(base::Error(
            fmt::format("unsupported \"charset\" {}: use one of {}", base::quote(Charset), ftn::charmapNames()))))
      return result();
    charmap = ftn::Charmap::CP866;
  }
  for (configFeed& f : Feeds) {
    auto own = f.Charset.empty() ? charmap : ftn::charmapByName(f.Charset);
    f.charmap = own.value_or(*charmap);
    f.transliterate = f.Transliterate.value_or(Transliterate);
  }

  // 10. Where the items' bodies come from, each feed's falling back on this.
  auto body = Body.empty() ? std::optional(feeds::BodySource::kDescription) : bodySource(Body);
  if (!body) {
    if (broken(base::Error(
            fmt::format("unsupported \"body\" {}: use one of description, content", base::quote(Body)))))
      return result();
    body = feeds::BodySource::kDescription;
  }
  for (configFeed& f : Feeds) f.body = f.Body.empty() ? *body : bodySource(f.Body).value_or(*body);

  // 11. Items without a publication time, each feed's falling back on this.
  if (!isUndatedValid(Undated) &&
      broken(base::Error(
          fmt::format("unsupported \"undated\" {}: use one of {}", base::quote(Undated), kUndatedValues))))
    return result();
  for (configFeed& f : Feeds) f.undatedFirstSeen = (f.Undated.empty() ? Undated : f.Undated) == "first_seen";

  // 12. The character at byte 8D, each feed's falling back on this.
  if (!softCrOf(SoftCr) &&
      broken(base::Error(
          fmt::format("unsupported \"soft_cr\" {}: use one of {}", base::quote(SoftCr), kSoftCrValues))))
    return result();
  for (configFeed& f : Feeds)
    f.softCr = softCrOf(f.SoftCr.empty() ? SoftCr : f.SoftCr).value_or(softCrOf(SoftCr).value_or(ftn::SoftCr::Keep));

  // 13. How the feeds are requested, each feed's falling back on this.
  if (!isUserAgentValid(UserAgent) &&
      broken(base::Error(fmt::format("\"user_agent\" {} can't hold control characters", base::quote(UserAgent)))))
    return result();
  for (configFeed& f : Feeds) {
    f.conditionalGet = f.ConditionalGet.value_or(ConditionalGet);
    f.userAgent = f.UserAgent.empty() ? UserAgent : f.UserAgent;
    f.resolveLinks = f.ResolveLinks.value_or(ResolveLinks);
  }

  // 14. How new items are chosen and how many a run posts, each feed's
  // falling back on these.
  if (!isNewItemsValid(NewItems) &&
      broken(base::Error(
          fmt::format("unsupported \"new_items\" {}: use one of {}", base::quote(NewItems), kNewItemsValues))))
    return result();
  if (MaxItemsPerRun < 0 &&
      broken(base::Error(fmt::format("\"max_items_per_run\" {} can't be negative", MaxItemsPerRun))))
    return result();
  for (configFeed& f : Feeds) {
    f.newItemsUnseen = (f.NewItems.empty() ? NewItems : f.NewItems) == "unseen";
    f.maxItemsPerRun = f.MaxItemsPerRun > 0 ? f.MaxItemsPerRun : MaxItemsPerRun;
  }
  return result();
}

}  // namespace app
