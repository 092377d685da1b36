// What the seen file (app/state/seen_file.h) knows of a feed's items, and
// what it holds after a run; used by both choices of new items.
//
// identify() names each item of the feed and tells whether the file
// remembers it. An item is named by its GUID, else its link, else its title
// and description (app/state/undated.h); a GUID or link that two items of
// the feed carry at once names neither. It is remembered when its GUID or
// its link matches a key of an entry, compared in the form two addresses of
// one page share (net::comparableUrl): http and https, the host's case, a
// leading "www.", the default port, an empty path and the fragment make no
// difference. An entry that an item's GUID matches is that item's alone. store() replaces the file with: the entries of the items in
// the feed that it remembered (their time renewed once it is a day old),
// the items handled now (found now, with the link beside the GUID), then the entries of items that left
// the feed, found within kSeenRetentionSeconds, at most kMaxRetainedIds of
// them, most recently found first. Every identity still in the feed is kept,
// however many. A store that would change nothing writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/config/config.h"
#include "app/feed/item.h"
#include "app/select/new_item.h"
#include "app/state/seen_file.h"
#include "base/result.h"

namespace app {

inline constexpr std::int64_t kSeenRetentionSeconds = 90LL * 24 * 60 * 60;
inline constexpr std::size_t kMaxRetainedIds = 20000;

class SeenItems {
 public:
  // How an item of the feed is known.
  struct Identified {
    std::string id;       // its identity
    bool known = false;   // the file remembers it
    bool repeat = false;  // an earlier item of the feed is the same item
  };

  // Reads the file of `feed`. Errors: loadSeenFile's; the file is then
  // taken as empty.
  base::Status load(const configFeed& feed);

  // The file as read: whether it names every item handled.
  bool coversEveryItem() const { return file_.exists && file_.cover == SeenCover::kEveryItem; }
  bool exists() const { return file_.exists; }

  // Names the items of the feed (all of them, in its order), one result per
  // item. Call once, after load().
  std::vector<Identified> identify(std::span<const feeds::Item> items);

  // Counts the item named `id` (of identify()) among those the file
  // remembers: handled before, though the file did not name it.
  void remember(std::string id) { extra_.push_back(std::move(id)); }

  // Stores the file: what it remembered of the feed's items, and `handled`
  // (records of the feed's items), at the run's start `now` (seconds since
  // 1970), with `cover`. Errors: the file system's.
  base::Status store(const configFeed& feed, std::span<const NewItem> handled, std::int64_t now, SeenCover cover);

 private:
  SeenFile file_;                     // as read
  std::vector<std::size_t> present_;  // entries of file_ that items of the feed matched
  std::vector<std::string> extra_;    // identities remembered without an entry
  std::unordered_map<std::string, std::string> links_;  // identity to link, for items with both keys
  std::size_t storedN_ = 0;           // handled records at the last store
  bool storedOnce_ = false;
};

}  // namespace app
