#include "app/select/seen_items.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "app/net/url.h"
#include "app/state/undated.h"

namespace app {

namespace {

// `text` (a GUID, a link or an identifier) in the form that another
// address of the same page shares.
std::string comparableId(std::string_view text) { return storableId(net::comparableUrl(text)); }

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
  // Each item's GUID and link in the form two addresses of one page share.
  struct Keys {
    std::string guid, link;  // comparable forms; empty: none
    bool guidKey = false, linkKey = false;
  };
  std::vector<Keys> keys(items.size());
  std::unordered_map<std::string_view, std::size_t> carriers;  // items that carry a key
  carriers.reserve(items.size() * 2);
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!items[k].guid.empty()) keys[k].guid = comparableId(items[k].guid);
    if (!items[k].link.empty()) keys[k].link = comparableId(items[k].link);
  }
  // An entry of the same GUID, link, title and description as an earlier
  // one is the same item listed twice: it carries no key of its own.
  std::vector<std::size_t> sameAs(items.size(), SIZE_MAX);
  auto count = [&] {
    carriers.clear();
    bool shared = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const Keys& ks = keys[k];
      if (sameAs[k] != SIZE_MAX) continue;
      if (!ks.guid.empty()) shared = ++carriers[ks.guid] > 1 || shared;
      if (!ks.link.empty() && ks.link != ks.guid) shared = ++carriers[ks.link] > 1 || shared;
    }
    return shared;
  };
  // Only a feed in which some key is carried twice is looked at closer.
  if (count()) {
    std::unordered_map<std::string, std::size_t> firstOfPair;
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (keys[k].guid.empty() && keys[k].link.empty()) continue;
      auto [at, first] = firstOfPair.emplace(keys[k].guid + '\0' + keys[k].link, k);
      if (!first && contentId(items[at->second]) == contentId(items[k])) sameAs[k] = at->second;
    }
    count();
  }
  // A GUID or link that two items carry at once names neither.
  for (Keys& ks : keys) {
    ks.guidKey = !ks.guid.empty() && carriers[ks.guid] == 1;
    ks.linkKey = !ks.link.empty() && carriers[ks.link] == 1;
  }

  // The file's entries by every form of their keys.
  std::unordered_map<std::string, std::size_t> remembered;
  remembered.reserve(file_.entries.size() * 2);
  for (std::size_t i = 0; i < file_.entries.size(); ++i) {
    for (const std::string* key : {&file_.entries[i].id, &file_.entries[i].link}) {
      if (key->empty()) continue;
      std::string comparable = comparableId(*key);
      if (comparable != *key) remembered.emplace(std::move(comparable), i);
      remembered.emplace(*key, i);
    }
  }
  std::vector<bool> claimed(file_.entries.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> matched;  // item, entry
  auto claim = [&](std::string_view key, std::size_t k, Identified& r) {
    if (key.empty()) return false;
    auto e = remembered.find(std::string(key));
    if (e == remembered.end() || claimed[e->second]) return false;
    claimed[e->second] = true;
    r.known = true;
    matched.emplace_back(k, e->second);
    return true;
  };

  std::vector<Identified> out(items.size());
  std::unordered_set<std::string> inFeed;
  inFeed.reserve(items.size());
  for (std::size_t k = 0; k < items.size(); ++k) {
    const feeds::Item& item = items[k];
    Identified& r = out[k];
    if (keys[k].guidKey) {
      r.id = storableId(item.guid);
      if (keys[k].linkKey && keys[k].link != keys[k].guid) links_.emplace(r.id, storableId(item.link));
    } else if (keys[k].linkKey) {
      r.id = storableId(item.link);
    } else {
      r.id = contentId(item);
    }
    if (sameAs[k] != SIZE_MAX || !inFeed.insert(r.id).second) r.repeat = true;
  }
  // The items match the file by GUID first: an entry that an item's GUID
  // names is that item's, whichever item carries its link now.
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (out[k].repeat || !keys[k].guidKey) continue;
    claim(keys[k].guid, k, out[k]) || claim(storableId(items[k].guid), k, out[k]);
  }
  for (std::size_t k = 0; k < items.size(); ++k) {
    Identified& r = out[k];
    if (r.repeat || r.known) continue;
    if (keys[k].linkKey && (claim(keys[k].link, k, r) || claim(storableId(items[k].link), k, r))) continue;
    if (!keys[k].guidKey && !keys[k].linkKey) claim(r.id, k, r);
  }
  // The entries of the feed's items in the feed's order.
  std::sort(matched.begin(), matched.end());
  for (const auto& [k, e] : matched) present_.push_back(e);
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
  for (const NewItem& r : handled) {
    auto link = links_.find(r.identity);
    next.entries.push_back({.id = r.identity, .link = link == links_.end() ? std::string() : link->second, .lastFound = now});
  }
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
