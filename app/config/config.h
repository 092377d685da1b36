// The configuration: reading the YAML file (newConfig) and validating it.
//
// newConfig decodes the file into a `config` whose derived fields are empty;
// validate() applies the defaults, checks every rule in a fixed order, and
// fills the derived fields (parsed addresses, compiled expressions, the
// literal replacer). After a successful validate() the record is only read,
// by any number of threads at once.
#pragma once

#include <re2/re2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/replacer.h"
#include "app/feed/item.h"
#include "base/result.h"
#include "ftn/charset.h"
#include "ftn/ftnaddr.h"

namespace app {

using Pair = std::array<std::string, 2>;

struct regexpReplace {
  std::shared_ptr<const RE2> re;  // the compiled pattern
  std::string s;                  // the replacement template
};

struct configFeed {
  std::string Url;
  std::string TimestampFile;
  std::string OutputFile;
  std::string Echo;
  std::vector<Pair> RegexpReplaces;
  std::int64_t ShortenUrlLonger = 0;
  std::string FromName;
  std::string FromAddr;
  std::string ToName;
  std::string Tearline;
  std::string Origin;
  std::int64_t PktMaxMessages = 0;
  std::string Charset;                // empty: the top-level one
  std::optional<bool> Transliterate;  // unset: the top-level one
  std::string Body;                   // empty: the top-level one
  std::string Undated;                // empty: the top-level one
  std::string SoftCr;                 // empty: the top-level one
  // The longest feed body read, in bytes; 0: the top-level value (set so by
  // validate()).
  std::int64_t MaxFeedSize = 0;
  std::optional<bool> ConditionalGet;  // unset: the top-level one
  std::string UserAgent;               // empty: the top-level one
  std::optional<bool> ResolveLinks;    // unset: the top-level one
  std::string NewItems;  // "newer" or "unseen"; empty: the top-level one
  // New items posted at most per run; 0: the top-level value.
  std::int64_t MaxItemsPerRun = 0;
  std::string Layout;              // "classic" or "tidy"; empty: the top-level one
  std::optional<std::int64_t> Wrap;  // unset: the top-level one

  // Derived by validate(): this feed's value, or the top-level one where
  // the feed sets none.
  ftn::FtnAddr fromFtn;
  std::string fromName;
  std::string toName;
  std::string tearline;
  std::string origin;
  std::int64_t pktMaxMessages = 0;
  // Derived by validate().
  std::vector<regexpReplace> replaces;
  ftn::Charmap charmap = ftn::Charmap::CP866;  // this feed's, or the top-level one
  bool transliterate = false;                  // likewise
  feeds::BodySource body = feeds::BodySource::kDescription;  // likewise
  // Items without a publication time are written once each, when first
  // seen (app/state/undated.h), instead of failing the feed ("undated:
  // first_seen"); this feed's setting, or the top-level one.
  bool undatedFirstSeen = false;
  // What the character at byte 8D becomes in the messages ("soft_cr");
  // this feed's setting, or the top-level one.
  ftn::SoftCr softCr = ftn::SoftCr::Keep;
  // Conditional requests and Retry-After kept (app/state/http_state.h);
  // this feed's setting, or the top-level one.
  bool conditionalGet = false;
  // The User-Agent sent: this feed's, else the top-level one; empty: the
  // product token.
  std::string userAgent;
  // Relative links of the items resolved against the feed's address; this
  // feed's setting, or the top-level one.
  bool resolveLinks = false;
  // New items are those whose identity was not seen before ("new_items:
  // unseen", app/new_items.h), instead of those dated after the stored time.
  bool newItemsUnseen = false;
  std::int64_t maxItemsPerRun = 0;  // this feed's, or the top-level one; 0: no limit
  // The text's layout: tidy or classic, and the wrapping width (0: none);
  // this feed's setting, or the top-level one.
  bool tidy = false;
  std::int64_t wrap = 0;
  std::string displayUrl;  // Url as log lines and messages show it: no password

  // The feed's name in log lines: displayUrl, or Url before validate().
  const std::string& logName() const { return displayUrl.empty() ? Url : displayUrl; }
};

// A key of the file that matches no field; `feed` is the 1-based number of
// the feed entry holding it, 0 at the top level.
struct UnknownKey {
  std::string key;
  int line = 0;
  std::size_t feed = 0;
};

struct config {
  std::string FromName;
  std::string FromAddr;
  std::string ToAddr;
  std::string ToName;
  std::string PktPassword;
  std::string InboundDir;
  std::string Logfile;
  std::string Tearline;
  std::string Origin;
  std::int64_t PktMaxMessages = 0;
  // Feeds fetched and handled at the same time; 0: the default, a few per
  // core (set so by validate()).
  std::int64_t MaxParallelFeeds = 0;
  // The longest feed body read, in bytes; 0: the default, 64 MiB (set so by
  // validate()).
  std::int64_t MaxFeedSize = 0;
  std::vector<Pair> Replaces;
  std::string Charset;  // of the messages; empty: CP866
  bool Transliterate = false;
  std::string Body;  // where the items' bodies come from; empty: description
  std::string Undated;  // "refuse" or "first_seen"; empty: refuse
  std::string SoftCr;   // "keep" or "latin_h"; empty: keep
  bool ConditionalGet = false;  // If-None-Match/If-Modified-Since, Accept, Retry-After
  std::string UserAgent;        // empty: the product token
  bool ResolveLinks = false;    // relative item links made absolute
  std::string NewItems;  // "newer" or "unseen"; empty: newer
  std::int64_t MaxItemsPerRun = 0;  // 0: no limit
  std::string Layout;   // "classic" or "tidy"; empty: classic
  std::int64_t Wrap = 0;  // wrapping width of the text; 0: no wrapping
  std::vector<configFeed> Feeds;
  // One summary line at the end of every run, and the date of each feed's
  // last success kept beside its timestamp file (app/run_summary.h).
  bool RunSummary = false;

  // Keys of the file that match no field, in the order of the file (filled
  // by newConfig; validate() logs a warning for each).
  std::vector<UnknownKey> unknownKeys;

  // Derived by validate().
  std::shared_ptr<const Replacer> replacer;  // null when Replaces is empty
  ftn::FtnAddr fromFtn;
  ftn::FtnAddr toFtn;

  // Logs one warning per unknown key, then applies defaults, checks every
  // rule, fills the derived fields. Stops at the first broken rule with its
  // message. Logs one warning when the packet password is cut to 8 bytes.
  // With `every` (for --check), it goes on past a broken rule, appends the
  // message of each to `every`, and returns the first.
  base::Status validate(std::vector<base::Error>* every = nullptr);
};

// Reads and decodes the YAML file. A read failure is returned as the file
// system's error; a decoding failure as
// "bad config syntax in file %q: %w".
base::Result<config> newConfig(const std::string& path);

// The warning logged for an unknown key:
// "unknown key %q on line %d is ignored; did you mean %s?", the question only
// when a known key of the same level is near (a few edits away, letter case
// ignored, or the key cut short).
std::string unknownKeyWarning(const UnknownKey& k);
// The keys of the file, top-level (`inFeed` false) or of a feed entry, in the
// order of the key table (app/config/config.cpp), which a new key joins at
// the end.
std::vector<std::string_view> configKeys(bool inFeed);
// The known key nearest to `key` among the top-level or the feed keys, or ""
// when none is near.
std::string nearestKey(std::string_view key, bool inFeed);

// Decodes YAML text (the part of newConfig after reading the file). The error
// is the YAML reader's, without the file name.
base::Result<config> decodeConfig(std::string_view yaml);

}  // namespace app
