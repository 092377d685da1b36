/*
 * Turns one feed item into an article. The title is decoded and passed through the optional
 * replacer, and the link is shortened when it is too long. The description is rendered to text,
 * then run through the feed's regexp replacements and the replacer.
 */
#include "app/process_item.h"

#include "app/feed/charref.h"
#include "app/regexp_replace.h"
#include "app/render/render.h"
#include "base/log.h"
#include "base/quote.h"

namespace app {

article processItem(const configFeed& feed, const feeds::Item& item, const Replacer* replacer,
                    const urlShortener& shortener) {
  article a;
  a.subj = feeds::decodeCharRefs(item.title);
  if (replacer != nullptr) a.subj = replacer->apply(a.subj);
  if (item.publishedTime) a.datetime = *item.publishedTime;
  a.GUID = item.guid;
  a.url = item.link;

  // A ShortenUrlLonger of zero or less turns shortening off, and the length is counted in bytes:
  // with a limit of 40, a 41-byte link is shortened. On failure the original link stays in a.url.
  if (feed.ShortenUrlLonger > 0 && static_cast<std::int64_t>(item.link.size()) > feed.ShortenUrlLonger) {
    auto shortUrl = shortener.shortenUrl(item.link);
    if (shortUrl) {
      a.url = std::move(*shortUrl);
    } else {
      base::logf("[{}] Failed to shorten the URL {} {}\n", feed.Url, base::quote(item.link),
                 shortUrl.error().message());
    }
  }

  if (!item.description.empty()) {
    auto text = render::renderHtml(item.description, render::Options{});
    if (text) {
      a.text = std::move(*text);
    } else {
      base::logf("[{}] Failed to call {} for {} description: {}\n", feed.Url, render::kRendererName,
                 base::quote(a.subj), text.error().message());
      a.text = feeds::decodeCharRefs(item.description);
    }
  }

  for (const regexpReplace& r : feed.replaces) a.text = replaceAll(*r.re, a.text, r.s);
  if (replacer != nullptr) a.text = replacer->apply(a.text);
  return a;
}

}  // namespace app
