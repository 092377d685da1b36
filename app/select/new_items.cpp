#include "app/select/new_items.h"

#include "app/xml/charref.h"
#include "base/count.h"
#include "base/log.h"
#include "base/one_line.h"
#include "base/quote.h"

namespace app {

namespace {

// Held-back items named one by one in the log; the rest are counted.
constexpr std::size_t kHeldBackNamed = 20;

// The feed's text as a log line names an item: its title, else its link.
std::string itemName(const feeds::Item& item) {
  std::string title = xml::decodeCharRefs(item.title);
  return base::quote(base::logText(title.empty() ? item.link : title));
}

}  // namespace

void HeldBackLog::add(const feeds::Item& item) {
  // Each is named, up to a limit: a feed of bogus dates must not flood the log.
  if (++count_ <= kHeldBackNamed)
    base::logf("[{}] Item {} dated {} is more than a day in the future: held back for a later run\n",
               feed_.logName(), itemName(item), base::formatLogTime(*item.publishedTime));
}

void HeldBackLog::finish() const {
  if (count_ > kHeldBackNamed)
    base::logf("[{}] {} {} more than a day in the future: held back for a later run\n", feed_.logName(),
               base::countOf(static_cast<std::int64_t>(count_ - kHeldBackNamed), "more item"),
               count_ - kHeldBackNamed == 1 ? "is" : "are");
}

std::unique_ptr<NewItemsChoice> chooseNewItems(const configFeed& feed, const base::Time& start,
                                               const base::Time& bound, std::optional<base::Time> stored) {
  if (feed.newItemsUnseen) return unseenItems(feed, start, bound, std::move(stored));
  return newerItems(feed, start, bound, std::move(stored));
}

}  // namespace app
