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
#include <type_traits>
#include <variant>

#include "app/net/http.h"
#include "base/ascii.h"
#include "base/edit_distance.h"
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

// A field a key decodes into, a member of `Record` (config or configFeed);
// none when the key is not one of that level.
template <class Record>
using keyField = std::variant<std::monostate, std::string Record::*, bool Record::*, std::optional<bool> Record::*,
                              std::int64_t Record::*, std::optional<std::int64_t> Record::*,
                              std::vector<Pair> Record::*,
                              std::vector<configFeed> Record::*>;

// A key of the file: its name, and the field it fills at the top level and
// in a feed entry.
struct keyRow {
  std::string_view name;
  keyField<config> top;
  keyField<configFeed> feed;
};

// Every key of the file, one row each, serving the decoding, the "did you
// mean" suggestion (which names the first of equally near keys, in this
// order) and configKeys(). A new key is one more row, at the end.
constexpr keyRow kKeys[] = {
    {"url", {}, &configFeed::Url},
    {"timestamp_file", {}, &configFeed::TimestampFile},
    {"output_file", {}, &configFeed::OutputFile},
    {"echo", {}, &configFeed::Echo},
    {"regexp_replaces", {}, &configFeed::RegexpReplaces},
    {"shorten_url_longer", {}, &configFeed::ShortenUrlLonger},
    {"from_name", &config::FromName, &configFeed::FromName},
    {"from_addr", &config::FromAddr, &configFeed::FromAddr},
    {"to_addr", &config::ToAddr, {}},
    {"to_name", &config::ToName, &configFeed::ToName},
    {"pkt_password", &config::PktPassword, {}},
    {"inbound_dir", &config::InboundDir, {}},
    {"logfile", &config::Logfile, {}},
    {"tearline", &config::Tearline, &configFeed::Tearline},
    {"origin", &config::Origin, &configFeed::Origin},
    {"pkt_max_messages", &config::PktMaxMessages, &configFeed::PktMaxMessages},
    {"max_parallel_feeds", &config::MaxParallelFeeds, {}},
    {"max_feed_size", &config::MaxFeedSize, &configFeed::MaxFeedSize},
    {"replaces", &config::Replaces, {}},
    {"charset", &config::Charset, &configFeed::Charset},
    {"transliterate", &config::Transliterate, &configFeed::Transliterate},
    {"body", &config::Body, &configFeed::Body},
    {"undated", &config::Undated, &configFeed::Undated},
    {"feeds", &config::Feeds, {}},
    {"soft_cr", &config::SoftCr, &configFeed::SoftCr},
    {"conditional_get", &config::ConditionalGet, &configFeed::ConditionalGet},
    {"user_agent", &config::UserAgent, &configFeed::UserAgent},
    {"resolve_links", &config::ResolveLinks, &configFeed::ResolveLinks},
    {"run_summary", &config::RunSummary, {}},
    {"new_items", &config::NewItems, &configFeed::NewItems},
    {"max_items_per_run", &config::MaxItemsPerRun, &configFeed::MaxItemsPerRun},
    {"layout", &config::Layout, &configFeed::Layout},
    {"wrap", &config::Wrap, &configFeed::Wrap},
};

const keyRow* findKey(std::string_view name) {
  for (const keyRow& row : kKeys)
    if (row.name == name) return &row;
  return nullptr;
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
      const keyRow* row = findKey(k);
      return row != nullptr && field(row->feed, f, v);
    });
  }

  void top(const YAML::Node& n, config& c) {
    mapping(n, "config", 0, [&](const std::string& k, const YAML::Node& v) {
      const keyRow* row = findKey(k);
      return row != nullptr && field(row->top, c, v);
    });
  }

 private:
  // Decodes `v` into the field of `record` that `f` names; false when `f`
  // names none (the key is not one of this level).
  template <class Record>
  bool field(const keyField<Record>& f, Record& record, const YAML::Node& v) {
    return std::visit(
        [&](auto member) {
          if constexpr (std::is_same_v<decltype(member), std::monostate>) {
            return false;
          } else {
            decode(v, record.*member);
            return true;
          }
        },
        f);
  }

  void decode(const YAML::Node& v, std::string& out) { text(v, out); }
  void decode(const YAML::Node& v, bool& out) { boolean(v, out); }
  void decode(const YAML::Node& v, std::optional<bool>& out) { boolean(v, out); }
  void decode(const YAML::Node& v, std::int64_t& out) { integer(v, out); }
  void decode(const YAML::Node& v, std::optional<std::int64_t>& out) { integer(v, out.emplace()); }
  void decode(const YAML::Node& v, std::vector<Pair>& out) { pairs(v, out); }
  void decode(const YAML::Node& v, std::vector<configFeed>& out) {
    out.clear();
    if (v.IsNull()) return;
    if (!v.IsSequence()) { mismatch(v, "[]configFeed"); return; }
    for (const auto& el : v) {
      configFeed f;
      feed(el, f, out.size() + 1);
      out.push_back(std::move(f));
    }
  }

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

// The value of a "body" key; none when it is not one.
std::optional<feeds::BodySource> bodySource(std::string_view name) {
  if (name == "description") return feeds::BodySource::kDescription;
  if (name == "content") return feeds::BodySource::kContent;
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> configKeys(bool inFeed) {
  std::vector<std::string_view> keys;
  for (const keyRow& row : kKeys)
    if (inFeed ? row.feed.index() != 0 : row.top.index() != 0) keys.push_back(row.name);
  return keys;
}

std::string nearestKey(std::string_view key, bool inFeed) {
  // Keys longer than any known one by far are not worth comparing.
  if (key.size() > 64) return {};
  std::string_view best;
  std::size_t bestDistance = SIZE_MAX;
  auto consider = [&](std::string_view known) {
    std::size_t d = base::editDistance(key, known);
    // A key cut short ("timestamp" for "timestamp_file") counts as near.
    if (key.size() >= 3 && known.size() > key.size() && base::editDistance(key, known.substr(0, key.size())) == 0)
      d = std::min<std::size_t>(d, 1);
    if (d < bestDistance) bestDistance = d, best = known;
  };
  for (std::string_view known : configKeys(inFeed)) consider(known);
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

// The values of "layout", and the widths "wrap" takes besides 0.
constexpr std::string_view kLayoutValues = "classic, tidy";
bool isLayoutValid(const std::string& v) { return v.empty() || v == "classic" || v == "tidy"; }
constexpr std::int64_t kWrapMin = 20;
constexpr std::int64_t kWrapMax = 1000;
bool isWrapValid(std::int64_t w) { return w == 0 || (w >= kWrapMin && w <= kWrapMax); }

bool isEchoNameValid(const std::string& echo) {
  if (echo.size() > 60) return false;
  for (unsigned char ch : echo)
    if (ch < 33 || ch > 126) return false;
  return true;
}

// The rules a validation found broken: the run stops at the first; --check
// notes each and goes on with what does not depend on it.
class brokenRules {
 public:
  explicit brokenRules(std::vector<base::Error>* every) : every_(every) {}

  // Notes a broken rule; true when the validation stops here.
  bool add(base::Error e) {
    if (!first_) first_ = e;
    if (every_) every_->push_back(std::move(e));
    return every_ == nullptr;
  }

  base::Status result() const {
    if (first_) return *first_;
    return base::ok();
  }

 private:
  std::vector<base::Error>* every_;
  std::optional<base::Error> first_;
};

// The phases of validate(), in their order. Each returns true when the
// validation stops (a rule broken, every broken rule not collected).

// Top-level text fields in field order: required ones, then defaults.
bool textFields(config& c, brokenRules& rules) {
  struct Mark {
    std::string* field;
    const char* name;
    bool required;
    const char* def;
  };
  const Mark marks[] = {
      {&c.FromName, "FromName", false, "RSS Robot"}, {&c.FromAddr, "FromAddr", true, nullptr},
      {&c.ToAddr, "ToAddr", false, nullptr},         {&c.ToName, "ToName", false, "All"},
      {&c.PktPassword, "PktPassword", false, nullptr}, {&c.InboundDir, "InboundDir", true, nullptr},
      {&c.Logfile, "Logfile", false, nullptr},       {&c.Tearline, "Tearline", false, "quorvane"},
      {&c.Origin, "Origin", false, "RSS Robot"},
  };
  for (const Mark& m : marks) {
    if (!m.field->empty()) continue;
    if (m.required) {
      if (rules.add(base::Error(fmt::format("{} is not defined in the config", base::quote(m.name))))) return true;
      continue;
    }
    if (m.def) *m.field = m.def;
  }
  return false;
}

// At least one feed.
bool feedList(config& c, brokenRules& rules) {
  return c.Feeds.empty() && rules.add(base::Error("list of \"feeds\" is empty in the config"));
}

// The bounds of a run: never negative; 0 takes the default.
bool runBounds(config& c, brokenRules& rules) {
  if (c.MaxParallelFeeds < 0 &&
      rules.add(base::Error(fmt::format("\"max_parallel_feeds\" {} can't be negative", c.MaxParallelFeeds))))
    return true;
  if (c.MaxParallelFeeds <= 0) c.MaxParallelFeeds = static_cast<std::int64_t>(defaultParallelFeeds());
  if (c.MaxFeedSize < 0 &&
      rules.add(base::Error(fmt::format("\"max_feed_size\" {} can't be negative", c.MaxFeedSize))))
    return true;
  if (c.MaxFeedSize <= 0) c.MaxFeedSize = net::kDefaultMaxBodyBytes;
  return false;
}

// The files of feed `i` and its echo: set, their directories there, and no
// timestamp or output file shared with an earlier feed. `timestampKeys` and
// `outputKeys` hold the resolved names of the earlier feeds' files; this
// feed's are set (timestampKeys) and appended (outputKeys).
bool feedPlaces(config& c, std::size_t i, std::vector<std::string>& timestampKeys,
                std::vector<std::string>& outputKeys, brokenRules& rules) {
  configFeed& f = c.Feeds[i];
  f.displayUrl = base::redactUrl(f.Url);
  if (f.Url.empty() &&
      rules.add(base::Error(
          fmt::format("{} is not defined for {} feed in the config", base::quote("Url"), f.displayUrl))))
    return true;
  if (f.TimestampFile.empty()) {
    if (rules.add(base::Error(
            fmt::format("{} is not defined for {} feed in the config", base::quote("TimestampFile"), f.displayUrl))))
      return true;
  } else if (std::string dir = base::dirPath(f.TimestampFile); !base::isDirectory(dir)) {
    if (rules.add(base::Error(fmt::format("directory {} for the \"timestamp_file\" {} does not exist",
                                          base::quote(dir), base::quote(f.TimestampFile)))))
      return true;
  } else {
    // Two feeds sharing a timestamp file would overwrite each other's time.
    timestampKeys[i] = fileKey(f.TimestampFile, dir);
    for (std::size_t j = 0; j < i; ++j) {
      if (timestampKeys[j] == timestampKeys[i] &&
          rules.add(base::Error(fmt::format("feeds {} and {} cannot use the same \"timestamp_file\" {}",
                                            c.Feeds[j].displayUrl, f.displayUrl, base::quote(f.TimestampFile)))))
        return true;
    }
  }
  // Two feeds sharing a digest would each cut back the other's entries
  // when a write fails: the names are compared resolved, as above.
  outputKeys.push_back(f.OutputFile.empty() ? std::string() : fileKey(f.OutputFile, base::dirPath(f.OutputFile)));
  if (!f.OutputFile.empty()) {
    for (std::size_t j = 0; j < i; ++j) {
      if (outputKeys[j] == outputKeys[i]) {
        if (rules.add(
                base::Error(fmt::format("cannot use the same {} file more than once", base::quote(f.OutputFile)))))
          return true;
        break;
      }
    }
  }
  if (!f.Echo.empty() && !isEchoNameValid(f.Echo) &&
      rules.add(base::Error(fmt::format(
          "\"Echo\" name {} can't be longer than 60 characters or include non-valid ASCII", base::quote(f.Echo)))))
    return true;
  if (f.Echo.empty() && f.OutputFile.empty() &&
      rules.add(base::Error(fmt::format("either \"echo\" or \"file\" should be defined for {} feed", f.displayUrl))))
    return true;
  return false;
}

// The settings of one feed entry: sizes, expressions, address, and the
// values of its keys that take one of a few.
bool feedSettings(config& c, configFeed& f, brokenRules& rules) {
  if (f.MaxFeedSize < 0 &&
      rules.add(base::Error(
          fmt::format("\"max_feed_size\" {} for {} feed can't be negative", f.MaxFeedSize, f.displayUrl))))
    return true;
  if (f.MaxFeedSize <= 0) f.MaxFeedSize = c.MaxFeedSize;
  f.replaces.clear();
  for (const Pair& p : f.RegexpReplaces) {
    RE2::Options opts;
    opts.set_log_errors(false);
    auto re = std::make_shared<const RE2>(p[0], opts);
    if (!re->ok()) {
      base::Error cause("error parsing regexp: " + re->error());
      if (rules.add(base::Error::wrap(fmt::format("bad \"regexp_replaces\" {} for {} feed: {}",
                                                  base::quote(f.RegexpReplaces), f.displayUrl, cause.message()),
                                      cause)))
        return true;
      break;  // the message names the whole list: once per feed
    }
    f.replaces.push_back(regexpReplace{std::move(re), p[1]});
  }
  if (!f.FromAddr.empty()) {
    if (auto a = ftn::NewFtnAddr(f.FromAddr)) {
      f.fromFtn = *a;
    } else if (rules.add(base::Error::wrap(fmt::format("error parsing \"from_addr\" {} for {} feed : {}",
                                                       base::quote(f.FromAddr), f.displayUrl, a.error().message()),
                                           a.error()))) {
      return true;
    }
  }
  if (!f.Charset.empty() && !ftn::charmapByName(f.Charset) &&
      rules.add(base::Error(fmt::format("unsupported \"charset\" {} for {} feed: use one of {}",
                                        base::quote(f.Charset), f.displayUrl, ftn::charmapNames()))))
    return true;
  if (!f.Body.empty() && !bodySource(f.Body) &&
      rules.add(base::Error(fmt::format("unsupported \"body\" {} for {} feed: use one of description, content",
                                        base::quote(f.Body), f.displayUrl))))
    return true;
  if (!isUndatedValid(f.Undated) &&
      rules.add(base::Error(fmt::format("unsupported \"undated\" {} for {} feed: use one of {}",
                                        base::quote(f.Undated), f.displayUrl, kUndatedValues))))
    return true;
  if (!softCrOf(f.SoftCr) &&
      rules.add(base::Error(fmt::format("unsupported \"soft_cr\" {} for {} feed: use one of {}",
                                        base::quote(f.SoftCr), f.displayUrl, kSoftCrValues))))
    return true;
  if (!isUserAgentValid(f.UserAgent) &&
      rules.add(base::Error(fmt::format("\"user_agent\" {} for {} feed can't hold control characters",
                                        base::quote(f.UserAgent), f.displayUrl))))
    return true;
  if (!isNewItemsValid(f.NewItems) &&
      rules.add(base::Error(fmt::format("unsupported \"new_items\" {} for {} feed: use one of {}",
                                        base::quote(f.NewItems), f.displayUrl, kNewItemsValues))))
    return true;
  if (f.MaxItemsPerRun < 0 &&
      rules.add(base::Error(
          fmt::format("\"max_items_per_run\" {} for {} feed can't be negative", f.MaxItemsPerRun, f.displayUrl))))
    return true;
  if (!isLayoutValid(f.Layout) &&
      rules.add(base::Error(fmt::format("unsupported \"layout\" {} for {} feed: use one of {}",
                                        base::quote(f.Layout), f.displayUrl, kLayoutValues))))
    return true;
  if (f.Wrap && !isWrapValid(*f.Wrap) &&
      rules.add(base::Error(fmt::format("\"wrap\" {} for {} feed: use 0 (no wrapping) or a width from {} to {}",
                                        *f.Wrap, f.displayUrl, kWrapMin, kWrapMax))))
    return true;
  return false;
}

// Each feed entry, all its checks before the next entry.
bool feedEntries(config& c, brokenRules& rules) {
  std::vector<std::string> timestampKeys(c.Feeds.size());
  std::vector<std::string> outputKeys;
  outputKeys.reserve(c.Feeds.size());
  for (std::size_t i = 0; i < c.Feeds.size(); ++i) {
    if (feedPlaces(c, i, timestampKeys, outputKeys, rules) || feedSettings(c, c.Feeds[i], rules)) return true;
  }
  return false;
}

// The literal replacer.
bool literalReplacer(config& c, brokenRules&) {
  if (!c.Replaces.empty()) c.replacer = std::make_shared<const Replacer>(c.Replaces);
  return false;
}

// Own address (a missing one is already reported), then each feed's message
// fields, falling back on the top-level ones.
bool ownAddress(config& c, brokenRules& rules) {
  if (!c.FromAddr.empty()) {
    if (auto from = ftn::NewFtnAddr(c.FromAddr)) {
      c.fromFtn = *from;
    } else if (rules.add(base::Error::wrap(
                   fmt::format("error parsing \"from_addr\" {}: {}", base::quote(c.FromAddr), from.error().message()),
                   from.error()))) {
      return true;
    }
  }
  for (configFeed& f : c.Feeds) {
    if (f.fromFtn.isZero()) f.fromFtn = c.fromFtn;
    f.fromName = f.FromName.empty() ? c.FromName : f.FromName;
    f.toName = f.ToName.empty() ? c.ToName : f.ToName;
    f.tearline = f.Tearline.empty() ? c.Tearline : f.Tearline;
    f.origin = f.Origin.empty() ? c.Origin : f.Origin;
    f.pktMaxMessages = f.PktMaxMessages > 0 ? f.PktMaxMessages : c.PktMaxMessages;
  }
  return false;
}

// Destination address: the one set, else the own node's.
bool destinationAddress(config& c, brokenRules& rules) {
  if (!c.ToAddr.empty()) {
    if (auto to = ftn::NewFtnAddr(c.ToAddr)) {
      c.toFtn = *to;
    } else if (rules.add(base::Error::wrap(
                   fmt::format("error parsing \"to_addr\" {}: {}", base::quote(c.ToAddr), to.error().message()),
                   to.error()))) {
      return true;
    }
  } else {
    c.toFtn = c.fromFtn;
    c.toFtn.Point = 0;
  }
  return false;
}

// Inbound directory (a missing setting is already reported).
bool inboundDirectory(config& c, brokenRules& rules) {
  return !c.InboundDir.empty() && !base::isDirectory(c.InboundDir) &&
         rules.add(base::Error(
             fmt::format("inbound directory {} does not exist or is not a directory", base::quote(c.InboundDir))));
}

// Packet password: at most 8 bytes; the password itself is never logged.
bool packetPassword(config& c, brokenRules&) {
  if (c.PktPassword.size() > 8) {
    base::logLine("\"Pkt_password\" is too long, truncated to 8 characters");
    c.PktPassword.resize(8);
  }
  return false;
}

// Character set of the messages, each feed's falling back on this one.
bool messageCharset(config& c, brokenRules& rules) {
  auto charmap = c.Charset.empty() ? std::optional(ftn::Charmap::CP866) : ftn::charmapByName(c.Charset);
  if (!charmap) {
    if (rules.add(base::Error(
            fmt::format("unsupported \"charset\" {}: use one of {}", base::quote(c.Charset), ftn::charmapNames()))))
      return true;
    charmap = ftn::Charmap::CP866;
  }
  for (configFeed& f : c.Feeds) {
    auto own = f.Charset.empty() ? charmap : ftn::charmapByName(f.Charset);
    f.charmap = own.value_or(*charmap);
    f.transliterate = f.Transliterate.value_or(c.Transliterate);
  }
  return false;
}

// Where the items' bodies come from, each feed's falling back on this.
bool itemBodies(config& c, brokenRules& rules) {
  auto body = c.Body.empty() ? std::optional(feeds::BodySource::kDescription) : bodySource(c.Body);
  if (!body) {
    if (rules.add(base::Error(
            fmt::format("unsupported \"body\" {}: use one of description, content", base::quote(c.Body)))))
      return true;
    body = feeds::BodySource::kDescription;
  }
  for (configFeed& f : c.Feeds) f.body = f.Body.empty() ? *body : bodySource(f.Body).value_or(*body);
  return false;
}

// Items without a publication time, each feed's falling back on this.
bool undatedHandling(config& c, brokenRules& rules) {
  if (!isUndatedValid(c.Undated) &&
      rules.add(base::Error(
          fmt::format("unsupported \"undated\" {}: use one of {}", base::quote(c.Undated), kUndatedValues))))
    return true;
  for (configFeed& f : c.Feeds) f.undatedFirstSeen = (f.Undated.empty() ? c.Undated : f.Undated) == "first_seen";
  return false;
}

// The character at byte 8D, each feed's falling back on this.
bool softCarriageReturn(config& c, brokenRules& rules) {
  if (!softCrOf(c.SoftCr) &&
      rules.add(base::Error(
          fmt::format("unsupported \"soft_cr\" {}: use one of {}", base::quote(c.SoftCr), kSoftCrValues))))
    return true;
  for (configFeed& f : c.Feeds)
    f.softCr =
        softCrOf(f.SoftCr.empty() ? c.SoftCr : f.SoftCr).value_or(softCrOf(c.SoftCr).value_or(ftn::SoftCr::Keep));
  return false;
}

// How the feeds are requested, each feed's falling back on this.
bool feedRequests(config& c, brokenRules& rules) {
  if (!isUserAgentValid(c.UserAgent) &&
      rules.add(
          base::Error(fmt::format("\"user_agent\" {} can't hold control characters", base::quote(c.UserAgent)))))
    return true;
  for (configFeed& f : c.Feeds) {
    f.conditionalGet = f.ConditionalGet.value_or(c.ConditionalGet);
    f.userAgent = f.UserAgent.empty() ? c.UserAgent : f.UserAgent;
    f.resolveLinks = f.ResolveLinks.value_or(c.ResolveLinks);
  }
  return false;
}

// How new items are chosen and how many a run posts, each feed's falling
// back on these.
bool newItemChoice(config& c, brokenRules& rules) {
  if (!isNewItemsValid(c.NewItems) &&
      rules.add(base::Error(
          fmt::format("unsupported \"new_items\" {}: use one of {}", base::quote(c.NewItems), kNewItemsValues))))
    return true;
  if (c.MaxItemsPerRun < 0 &&
      rules.add(base::Error(fmt::format("\"max_items_per_run\" {} can't be negative", c.MaxItemsPerRun))))
    return true;
  for (configFeed& f : c.Feeds) {
    f.newItemsUnseen = (f.NewItems.empty() ? c.NewItems : f.NewItems) == "unseen";
    f.maxItemsPerRun = f.MaxItemsPerRun > 0 ? f.MaxItemsPerRun : c.MaxItemsPerRun;
  }
  return false;
}

// The text's layout and wrapping, each feed's falling back on these.
bool textLayout(config& c, brokenRules& rules) {
  if (!isLayoutValid(c.Layout) &&
      rules.add(base::Error(
          fmt::format("unsupported \"layout\" {}: use one of {}", base::quote(c.Layout), kLayoutValues))))
    return true;
  if (!isWrapValid(c.Wrap) &&
      rules.add(base::Error(
          fmt::format("\"wrap\" {}: use 0 (no wrapping) or a width from {} to {}", c.Wrap, kWrapMin, kWrapMax))))
    return true;
  for (configFeed& f : c.Feeds) {
    f.tidy = (f.Layout.empty() ? c.Layout : f.Layout) == "tidy";
    f.wrap = f.Wrap.value_or(c.Wrap);
  }
  return false;
}

}  // namespace

base::Status config::validate(std::vector<base::Error>* every) {
  // Keys the file held that match no field: ignored, but said.
  for (const UnknownKey& k : unknownKeys) base::logLine(unknownKeyWarning(k));

  using phase = bool (*)(config&, brokenRules&);
  constexpr phase kPhases[] = {textFields,       feedList,        runBounds,          feedEntries,
                               literalReplacer,  ownAddress,      destinationAddress, inboundDirectory,
                               packetPassword,   messageCharset,  itemBodies,         undatedHandling,
                               softCarriageReturn, feedRequests,  newItemChoice,      textLayout};
  brokenRules rules(every);
  for (phase p : kPhases)
    if (p(*this, rules)) break;
  return rules.result();
}

}  // namespace app
