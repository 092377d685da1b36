#include "app/item/process_item.h"

#include "app/config/regexp_replace.h"
#include "app/xml/charref.h"
#include "app/item/enclosures.h"
#include "app/item/subject.h"
#include "app/render/render.h"
#include "base/log.h"
#include "base/one_line.h"
#include "base/quote.h"

namespace app {

namespace {

// The tidy layout's subject and enclosures: the title with its blanks
// collapsed, else the first words of the text, else the link or the first
// enclosure's address; the enclosures as lines after the text.
void tidyUp(const feeds::Item& item, PreparedItem& p) {
  p.subj = tidySubject(p.subj);
  if (p.subj.empty()) p.subj = subjectFromText(p.text);
  if (p.subj.empty() && !item.link.empty()) p.subj = subjectFromText(item.link);
  if (p.subj.empty() && !item.enclosures.empty()) p.subj = subjectFromText(item.enclosures[0].url);
  appendEnclosureLines(p.text, item.enclosures);
}

}  // namespace

PreparedItem prepareItem(const configFeed& feed, const feeds::Item& item, const Replacer* replacer) {
  PreparedItem p;
  p.subj = xml::decodeCharRefs(item.title);
  if (replacer != nullptr) p.subj = replacer->apply(p.subj);

  std::string scratch;
  std::string_view description = feeds::describe(item, scratch);
  if (!description.empty()) {
    render::Options opts;
    opts.layout = feed.tidy ? render::Layout::kTidy : render::Layout::kClassic;
    opts.wrap = static_cast<std::size_t>(feed.wrap);
    if (feed.tidy) opts.itemLink = item.link;
    auto text = render::renderHtml(description, opts);
    if (text) {
      p.text = std::move(*text);
    } else {
      p.renderError = text.error().message();
      p.text = xml::decodeCharRefs(description);
    }
  }

  for (const regexpReplace& r : feed.replaces) p.text = replaceAll(*r.re, p.text, r.s);
  if (replacer != nullptr) p.text = replacer->apply(p.text);
  if (feed.tidy) tidyUp(item, p);
  return p;
}

article finishItem(const configFeed& feed, const feeds::Item& item, PreparedItem&& prepared,
                   const UrlShortener& shortener) {
  article a;
  a.subj = std::move(prepared.subj);
  if (item.publishedTime) a.datetime = *item.publishedTime;
  a.GUID = item.guid;
  a.url = item.link;
  a.link = item.link;
  a.language = item.language;

  // A service that did not answer once is not asked again in this run: the
  // links stay as they are, as on any failure.
  if (feed.ShortenUrlLonger > 0 && static_cast<std::int64_t>(item.link.size()) > feed.ShortenUrlLonger &&
      shortener.answering()) {
    bool gaveUp = false;
    auto shortUrl = shortener.shortenUrl(item.link, &gaveUp);
    if (shortUrl) {
      a.url = std::move(*shortUrl);
    } else {
      base::logf("[{}] Failed to shorten the URL {} {}\n", feed.logName(), base::quote(base::clipText(item.link)),
                 shortUrl.error().message());
      if (gaveUp)
        base::logf("[{}] {} did not answer: links are not shortened for the rest of the run\n", feed.logName(),
                   kShortenHost);
    }
  }

  if (prepared.renderError)
    base::logf("[{}] Failed to call {} for {} description: {}\n", feed.logName(), render::kRendererName,
               base::quote(base::clipText(a.subj)), *prepared.renderError);
  a.text = std::move(prepared.text);
  return a;
}

}  // namespace app
