#include "app/feed/dates_zone.h"

#include <date/tz.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace feeds::datezone {
namespace {

using dateform::Fields;

// Offset and abbreviation of a zone at an instant.
std::optional<date::sys_info> infoAt(const date::time_zone* zone, std::int64_t sec) {
  if (zone == nullptr) return std::nullopt;
  try {
    return zone->get_info(date::sys_seconds{std::chrono::seconds{sec}});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The (abbreviation, offset) pairs a zone has used, in order of first use.
using Abbrevs = std::vector<std::pair<std::string, std::int32_t>>;

Abbrevs walkTransitions(const date::time_zone* zone) {
  Abbrevs out;
  if (zone == nullptr) return out;
  auto add = [&](const date::sys_info& info) {
    auto off = static_cast<std::int32_t>(info.offset.count());
    for (const auto& [name, o] : out)
      if (name == info.abbrev && o == off) return;
    out.emplace_back(info.abbrev, off);
  };
  // From before year 0 to well past the last rule change in any database.
  const std::int64_t start = base::daysFromCivil(-1, 1, 1) * 86400;
  const std::int64_t limit = base::daysFromCivil(2200, 1, 1) * 86400;
  std::int64_t t = start;
  for (int guard = 0; guard < 100000; ++guard) {
    auto info = infoAt(zone, t);
    if (!info) break;
    add(*info);
    std::int64_t next = info->end.time_since_epoch().count();
    if (next <= t || next >= limit) break;
    t = next;
  }
  return out;
}

const Abbrevs& abbrevsOf(const date::time_zone* zone) {
  static const Abbrevs* local = new Abbrevs(walkTransitions(base::localZone()));
  if (zone == base::localZone()) return *local;
  static std::mutex mu;
  static auto* tables = new std::unordered_map<const date::time_zone*, std::unique_ptr<Abbrevs>>;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = (*tables)[zone];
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
    if (info && info->abbrev == name) return static_cast<std::int32_t>(info->offset.count());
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
  return make(sec, nsec, static_cast<std::int32_t>(info->offset.count()), info->abbrev);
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
    if (info && info->offset.count() == f.offset &&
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
  static std::shared_mutex mu;
  static auto* cache = new std::unordered_map<std::string, const date::time_zone*>;
  constexpr std::size_t kMaxCached = 4096;
  std::string key(name);
  {
    std::shared_lock<std::shared_mutex> lock(mu);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
  }
  const date::time_zone* zone = nullptr;
  try {
    zone = date::locate_zone(key);
  } catch (const std::exception&) {
    zone = nullptr;
  }
  std::unique_lock<std::shared_mutex> lock(mu);
  if (cache->size() < kMaxCached) cache->emplace(std::move(key), zone);
  return zone;
}

}  // namespace feeds::datezone
