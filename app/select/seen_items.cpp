#include "app/select/seen_items.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/state/undated.h"

namespace app {

namespace {

// The time found of an identity still in the feed is renewed when it is
// older than this, so that an unchanged feed leaves its file alone.
constexpr std::int64_t kRenewFoundSeconds = 24 * 60 * 60;

}  // namespace

base::Status SeenItems::load(const configFeed& feed) {
  auto loaded = loadSeenFile(seenPath(feed.TimestampFile));
  if (!loaded) return loaded.error();
  file_ = std::move(*loaded);
  return base::ok();
}

std::vector<SeenItems::Identified> SeenItems::identify(std::span<const feeds::Item> items) {
  std::unordered_map<std::string_view, std::size_t> remembered;
  remembered.reserve(file_.entries.size());
  for (std::size_t i = 0; i < file_.entries.size(); ++i) remembered.emplace(file_.entries[i].id, i);
  std::vector<Identified> out(items.size());
  std::unordered_set<std::string_view> inFeed;
  inFeed.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    Identified& r = out[k];
    r.id = undatedId(items[k]);
    if (!inFeed.insert(r.id).second) {
      r.repeat = true;
      continue;
    }
    if (auto e = remembered.find(r.id); e != remembered.end()) {
      r.known = true;
      present_.push_back(e->second);
    }
  }
  return out;
}

base::Status SeenItems::store(const configFeed& feed, std::span<const NewItem> handled, std::int64_t now,
                              SeenCover cover) {
  SeenFile next;
  next.exists = true;
  next.cover = cover;
  next.entries.reserve(present_.size() + extra_.size() + handled.size());
  bool changed = !file_.exists || file_.cover != cover || !handled.empty();
  std::vector<bool> taken(file_.entries.size(), false);
  for (std::size_t i : present_) {
    SeenEntry e = file_.entries[i];
    taken[i] = true;
    if (e.lastFound < 0 || now - e.lastFound >= kRenewFoundSeconds) {
      e.lastFound = now;
      changed = true;
    }
    next.entries.push_back(std::move(e));
  }
  if (!extra_.empty()) changed = true;
  for (const std::string& id : extra_) next.entries.push_back({.id = id, .lastFound = now});
  for (const NewItem& r : handled) next.entries.push_back({.id = r.identity, .lastFound = now});
  std::unordered_set<std::string_view> kept;
  kept.reserve(next.entries.size());
  for (const SeenEntry& e : next.entries) kept.insert(e.id);
  std::vector<SeenEntry> left;
  for (std::size_t i = 0; i < file_.entries.size(); ++i) {
    const SeenEntry& e = file_.entries[i];
    if (taken[i] || kept.contains(e.id)) continue;
    // An entry whose time is unknown (a file of undated items alone) counts
    // as found now.
    const std::int64_t found = e.lastFound < 0 ? now : e.lastFound;
    if (now - found > kSeenRetentionSeconds) {
      changed = true;  // gone for good
      continue;
    }
    if (found != e.lastFound) changed = true;
    left.push_back(e);
    left.back().lastFound = found;
  }
  std::stable_sort(left.begin(), left.end(),
                   [](const SeenEntry& a, const SeenEntry& b) { return a.lastFound > b.lastFound; });
  if (left.size() > kMaxRetainedIds) {
    left.resize(kMaxRetainedIds);
    changed = true;
  }
  // Each store writes what the one before did and more; the same handled
  // items again change nothing.
  if (storedOnce_ && handled.size() == storedN_) changed = false;
  if (!changed) return base::ok();
  for (SeenEntry& e : left) next.entries.push_back(std::move(e));
  if (auto st = saveSeenFile(seenPath(feed.TimestampFile), next); !st) return st;
  storedN_ = handled.size();
  storedOnce_ = true;
  return base::ok();
}

}  // namespace app
