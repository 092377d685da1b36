// Feed item to article.
//
// processItem decodes the title's character references, shortens a long link,
// renders the HTML description to text (falling back to the decoded
// description when rendering fails), then applies the feed's regular-expression
// replacements to the text and the literal replacer to title and text.
// It never fails: problems are logged with the feed's url as prefix.
#pragma once

#include "app/article.h"
#include "app/config.h"
#include "app/feed/item.h"
#include "app/replacer.h"
#include "app/shorten.h"

namespace app {

article processItem(const configFeed& feed, const feeds::Item& item, const Replacer* replacer,
                    const urlShortener& shortener);

}  // namespace app
