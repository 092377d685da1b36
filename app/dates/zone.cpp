#include "app/dates/zone.h"

#include "app/dates/tzrule.h"

#include <date/tz.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/mutex.h"

namespace dates {
namespace {


// The rule string at the end of a zone's file, which gives its offsets after
// the last transition the file lists; null when there is none. Read once
// per zone.
const TzRule* ruleOf(const date::time_zone* zone) {
  auto load = [](const date::time_zone* z) -> std::unique_ptr<TzRule> {
    const char* dir = std::getenv("TZDIR");
    std::string path = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
    path += '/';
    path += z->name();
    auto rule = tzRuleOfFile(path);
    return rule ? std::make_unique<TzRule>(std::move(*rule)) : nullptr;
  };
  static const TzRule* local = base::localZone() ? load(base::localZone()).release() : nullptr;
  if (zone == base::localZone()) return local;
  struct Cache {
    base::Mutex mu;
    std::unordered_map<const date::time_zone*, std::unique_ptr<TzRule>> rules GUARDED_BY(mu);
  };
  static auto* cache = new Cache;
  base::MutexLock lock(cache->mu);
  auto it = cache->rules.find(zone);
  if (it == cache->rules.end()) it = cache->rules.emplace(zone, load(zone)).first;
  return it->second.get();
}

struct ZoneInfo {
  std::int32_t offset;
  std::string abbrev;
  std::int64_t end;  // the next transition; kForever after the last one
};
constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kYear10000 = 253402300800;  // 10000-01-01 00:00:00 UTC

// Offset and abbreviation of a zone at an instant. After the last transition
// that the database lists, the zone's rule string decides (the date library
// would keep the last listed offset forever, so daylight time would end
// in 2037).
std::optional<ZoneInfo> infoAt(const date::time_zone* zone, std::int64_t sec) {
  if (zone == nullptr) return std::nullopt;
  try {
    auto info = zone->get_info(date::sys_seconds{std::chrono::seconds{sec}});
    // The date library ends the last listed period at its largest year.
    const bool last = info.end.time_since_epoch().count() >= kYear10000;
    if (last) {
      if (const TzRule* rule = ruleOf(zone)) {
        TzRule::Info r = rule->at(sec);
        return ZoneInfo{r.offset, std::string(r.abbrev), kForever};
      }
    }
    return ZoneInfo{static_cast<std::int32_t>(info.offset.count()), std::move(info.abbrev),
                    last ? kForever : info.end.time_since_epoch().count()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The (abbreviation, offset) pairs a zone has used, in order of first use.
using Abbrevs = std::vector<std::pair<std::string, std::int32_t>>;

Abbrevs walkTransitions(const date::time_zone* zone) {
  Abbrevs out;
  if (zone == nullptr) return out;
  auto add = [&](std::string_view abbrev, std::int32_t off) {
    for (const auto& [name, o] : out)
      if (name == abbrev && o == off) return;
    out.emplace_back(abbrev, off);
  };
  // From before year 0 to well past the last rule change in any database.
  const std::int64_t start = base::daysFromCivil(-1, 1, 1) * 86400;
  const std::int64_t limit = base::daysFromCivil(2200, 1, 1) * 86400;
  std::int64_t t = start;
  for (int guard = 0; guard < 100000; ++guard) {
    auto info = infoAt(zone, t);
    if (!info) break;
    add(info->abbrev, info->offset);
    std::int64_t next = info->end;
    if (next <= t || next >= limit) break;
    t = next;
  }
  if (const TzRule* rule = ruleOf(zone)) {
    add(rule->stdAbbrev, rule->stdOffset);
    if (rule->hasDst) add(rule->dstAbbrev, rule->dstOffset);
  }
  return out;
}

const Abbrevs& abbrevsOf(const date::time_zone* zone) {
  static const Abbrevs* local = new Abbrevs(walkTransitions(base::localZone()));
  if (zone == base::localZone()) return *local;
  struct Cache {
    base::Mutex mu;
    std::unordered_map<const date::time_zone*, std::unique_ptr<Abbrevs>> tables GUARDED_BY(mu);
  };
  static auto* cache = new Cache;
  base::MutexLock lock(cache->mu);
  auto& slot = cache->tables[zone];
  if (!slot) slot = std::make_unique<Abbrevs>(walkTransitions(zone));
  return *slot;
}

// The offset that abbreviation `name` stands for in `zone` for a clock read
// as if it were UTC: first one that was in effect at that time, else the
// first one the zone ever used under that name.
std::optional<std::int32_t> abbrevOffset(const date::time_zone* zone, std::string_view name,
                                         std::int64_t clock) {
  if (zone == nullptr) return std::nullopt;
  const Abbrevs& table = abbrevsOf(zone);
  for (const auto& [abbr, off] : table) {
    if (abbr != name) continue;
    auto info = infoAt(zone, clock - off);
    if (info && info->abbrev == name) return info->offset;
  }
  for (const auto& [abbr, off] : table)
    if (abbr == name) return off;
  return std::nullopt;
}

base::Time make(std::int64_t sec, std::int32_t nsec, std::int32_t offset, std::string_view abbrev) {
  base::Time t;
  t.sec = sec;
  t.nsec = nsec;
  t.offset = offset;
  t.abbrev = std::string(abbrev);
  return t;
}

// The zone's own offset and abbreviation at `sec`, or UTC without a zone.
base::Time inZone(const date::time_zone* zone, std::int64_t sec, std::int32_t nsec) {
  auto info = infoAt(zone, sec);
  if (!info) return make(sec, nsec, 0, "UTC");
  return make(sec, nsec, info->offset, info->abbrev);
}

// "GMT+3" -> 3 hours; 0 for any other name.
std::int32_t gmtHours(std::string_view name) {
  if (name.size() <= 4 || name.substr(0, 3) != "GMT") return 0;
  std::int32_t h = 0;
  for (char c : name.substr(4)) h = h * 10 + (c - '0');  // at most 23, digits only
  return name[3] == '-' ? -h * 3600 : h * 3600;
}

}  // namespace

base::Time placeIn(const Fields& f, const date::time_zone* zone) {
  const std::int64_t clock = f.clockSeconds();
  if (f.hasOffset) {
    const std::int64_t sec = clock - f.offset;
    auto info = infoAt(zone, sec);
    if (info && info->offset == f.offset &&
        (f.zoneName.empty() || f.zoneName == info->abbrev))
      return make(sec, f.nsec, f.offset, info->abbrev);
    return make(sec, f.nsec, f.offset, f.zoneName);
  }
  if (f.utc) return make(clock, f.nsec, 0, "UTC");
  if (!f.zoneName.empty()) {
    if (auto off = abbrevOffset(zone, f.zoneName, clock)) return inZone(zone, clock - *off, f.nsec);
    const std::int32_t off = gmtHours(f.zoneName);
    return make(clock - off, f.nsec, off, f.zoneName);
  }
  return make(clock, f.nsec, 0, "UTC");
}

const date::time_zone* zoneNamed(std::string_view name) {
  struct Cache {
    base::Mutex mu;
    std::unordered_map<std::string, const date::time_zone*> zones GUARDED_BY(mu);
  };
  static auto* cache = new Cache;
  constexpr std::size_t kMaxCached = 4096;
  std::string key(name);
  {
    base::MutexLock lock(cache->mu);
    auto it = cache->zones.find(key);
    if (it != cache->zones.end()) return it->second;
  }
  const date::time_zone* zone = nullptr;
  try {
    zone = date::locate_zone(key);
  } catch (const std::exception&) {
    zone = nullptr;
  }
  base::MutexLock lock(cache->mu);
  if (cache->zones.size() < kMaxCached) cache->zones.emplace(std::move(key), zone);
  return zone;
}

}  // namespace dates
