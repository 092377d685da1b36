// Feed item to article.
//
// The conversion decodes the title's character references, shortens a long
// link, renders the HTML description to text (falling back to the decoded
// description when rendering fails), then applies the feed's
// regular-expression replacements to the text and the literal replacer to
// title and text. It never fails: problems are logged with the feed's url as
// prefix.
//
// The work is in two steps, so that a run can do the first one ahead on
// another thread (app/item/item_preparer.h); an item's article is
// finishItem(feed, item, prepareItem(feed, item, replacer), shortener):
//   prepareItem: everything that depends on the item alone (title, body
//     text, and the renderer's error when the fallback was taken). It logs
//     nothing and touches nothing outside its result: safe to call from any
//     thread, also for items whose article is never used.
//   finishItem: the link (through the URL shortener, a network call) and
//     the log lines: the shortener's failure first, then the renderer's.
//     Call it on the run's own thread, in item order. Once the shortener got
//     no answer, no link is sent to it any more: the call that found it
//     silent logs one more line saying so, later items keep their links
//     without a word.
#pragma once

#include <optional>
#include <string>

#include "app/config/config.h"
#include "app/config/replacer.h"
#include "app/feed/item.h"
#include "app/item/article.h"
#include "app/item/shorten.h"

namespace app {

struct PreparedItem {
  std::string subj;                        // decoded title, literal replacements applied
  std::string text;                        // body text, both kinds of replacement applied
  std::optional<std::string> renderError;  // set when the renderer failed
};

PreparedItem prepareItem(const configFeed& feed, const feeds::Item& item, const Replacer* replacer);

article finishItem(const configFeed& feed, const feeds::Item& item, PreparedItem&& prepared,
                   const UrlShortener& shortener);

}  // namespace app
