// The RSS reader (0.9x, 1.0, 2.0).
#include <algorithm>
#include <optional>
#include <string>

#include "app/dates/dates.h"
#include "app/feed/media.h"
#include "app/feed/readers_internal.h"
#include "app/feed/text.h"
#include "app/xml/xml.h"
#include "app/feed/xml_names.h"
#include "base/utf8.h"

namespace feeds {
namespace {

base::Time toUtc(const base::Time& t) { return base::Time{t.sec, t.nsec, 0, "UTC"}; }

constexpr std::string_view kCDataOpen = "<![CDATA[";

bool deferrable(std::string_view trimmed) {
  if (trimmed.starts_with(kCDataOpen)) return !trimmed.substr(kCDataOpen.size()).starts_with("]]>");
  return !trimmed.empty() && trimmed.find(kCDataOpen) == std::string_view::npos;
}

// A text element whose decoding may be deferred: the last one counts.
struct BodyText {
  std::string text;
  std::string_view markup;  // deferred, trimmed: its decoding is never empty

  bool empty() const { return text.empty() && markup.empty(); }

  // Takes the element's inner markup. Deferred when its decoding cannot be
  // empty: plain text (no CDATA section) that is not blank, or text that
  // opens with a CDATA section holding something.
  void take(std::string_view inner, bool defer) {
    std::string_view trimmed = base::utf8::trimWhiteSpace(inner);
    if (defer && deferrable(trimmed)) {
      text.clear();
      markup = trimmed;
    } else {
      markup = {};
      text = extractText(inner);
    }
  }
};

struct RawItem {
  std::string title, link, guid, pubDate, language;
  std::vector<Enclosure> enclosures;
  BodyText description, content;  // content: content:encoded, when asked for
  bool hasPubDate = false;
  std::optional<std::string> dcTitle, dcDescription, dcDate;
  std::string media;  // media:description, with body: content
};

Item finish(RawItem&& r) {
  Item it;
  it.title = !r.title.empty() ? std::move(r.title) : r.dcTitle.value_or("");
  BodyText& body = !r.content.empty() ? r.content : r.description;
  if (!body.markup.empty()) it.descriptionMarkup = body.markup;
  else if (!body.text.empty()) it.description = std::move(body.text);
  else if (r.dcDescription && !r.dcDescription->empty()) it.description = std::move(*r.dcDescription);
  else it.description = std::move(r.media);
  it.link = std::move(r.link);
  it.guid = std::move(r.guid);
  if (r.hasPubDate) {
    if (auto t = dates::parseDate(r.pubDate)) it.publishedTime = toUtc(*t);
  }
  if (!it.publishedTime && r.dcDate) it.publishedTime = dates::parseDate(*r.dcDate);
  it.published = !r.pubDate.empty() ? std::move(r.pubDate) : r.dcDate.value_or("");
  it.language = std::move(r.language);
  it.enclosures = std::move(r.enclosures);
  return it;
}

// An enclosure element's file, when it names one (its url, type and length
// attributes).
void readEnclosure(const xml::XmlTokenizer& t, std::vector<Enclosure>& out) {
  std::string url(base::utf8::trimWhiteSpace(xml::decodeXmlText(t.attr("url").value_or(""))));
  if (url.empty()) return;
  out.push_back(Enclosure{.url = std::move(url),
                          .type = std::string(base::utf8::trimWhiteSpace(xml::decodeXmlText(t.attr("type").value_or("")))),
                          .length = enclosureLength(xml::decodeXmlText(t.attr("length").value_or("")))});
}

// After the item's start tag: reads the item through its end.
base::Result<Item> readItem(xml::XmlTokenizer& t, const ReadOptions& opts) {
  RawItem r;
  const std::size_t depth = t.depth();
  for (;;) {
    auto k = t.next();
    if (!k) return k.error();
    if (*k == xml::XmlTokenizer::kEnd && t.depth() < depth) break;
    if (*k != xml::XmlTokenizer::kStart) continue;
    std::string_view prefix = elementPrefix(t);
    if (opts.body == BodySource::kContent && isMediaBody(t)) {
      auto m = readMediaDescription(t);
      if (!m) return m.error();
      if (r.media.empty()) r.media = std::move(*m);
      continue;
    }
    if (isExtensionPrefix(prefix)) {
      bool dc = prefix == "dc" || t.prefix() == "dc";
      std::optional<std::string>* slot = nullptr;
      if (dc && t.localIs("language") && r.language.empty()) {
        auto text = t.ownText();
        if (!text) return text.error();
        r.language = std::string(base::utf8::trimWhiteSpace(*text));
        continue;
      }
      if (dc && t.localIs("title")) slot = &r.dcTitle;
      else if (dc && t.localIs("description")) slot = &r.dcDescription;
      else if (dc && t.localIs("date")) slot = &r.dcDate;
      if (slot && !*slot) {
        auto text = t.ownText();
        if (!text) return text.error();
        *slot = std::string(base::utf8::trimWhiteSpace(*text));
      } else {
        auto s = t.skipElement();
        if (!s) return s.error();
      }
      continue;
    }
    std::string* field = nullptr;
    BodyText* body = nullptr;
    if (t.localIs("title")) field = &r.title;
    else if (t.localIs("description")) body = &r.description;
    else if (t.localIs("link")) field = &r.link;
    else if (t.localIs("guid")) field = &r.guid;
    else if (t.localIs("pubdate")) field = &r.pubDate, r.hasPubDate = true;
    else if (opts.body == BodySource::kContent && prefix == "content" && t.localIs("encoded")) body = &r.content;
    else if (t.localIs("enclosure")) readEnclosure(t, r.enclosures);
    auto inner = t.skipElement();
    if (!inner) return inner.error();
    if (body) body->take(*inner, opts.deferBodies);
    else if (field) *field = extractText(*inner);
  }
  return finish(std::move(r));
}

// A long channel: room for the items still to come, estimated from the
// bytes of the first ones, so that the list is not moved again and again.
// The estimate is capped (tiny first items would make it huge); beyond it
// the list grows as usual. Worth it in a whole run: the bench/workload.py
// "big" run (10,000 items) takes about 3,030 page faults with it and 4,115
// without (perf stat, eight runs each).
constexpr std::size_t kSampleItems = 16;

void reserveForRest(std::vector<Item>& items, const xml::XmlTokenizer& t, std::size_t firstItemAt) {
  std::size_t used = t.offset() - firstItemAt;
  if (used == 0) return;
  std::size_t perItem = used / items.size() + 1;
  std::size_t left = t.documentSize() - t.offset();
  std::size_t rest = std::min(left / perItem, left / 256);
  items.reserve(items.size() + rest + rest / 8 + 1);
}

}  // namespace

base::Result<std::vector<Item>> readRss(std::string_view body, const ReadOptions& opts) {
  auto doc = xml::decodeXml(body);
  if (!doc) return doc.error();
  ReadOptions eager = opts;
  eager.deferBodies = false;  // the document does not outlive this call
  return readRssDocument(doc->text(), eager);
}

base::Result<std::vector<Item>> readRssDocument(std::string_view document, const ReadOptions& opts) {
  xml::XmlTokenizer t(document);
  auto root = t.toRoot();
  if (!root) return root.error();
  if (!*root) return std::vector<Item>{};
  std::vector<Item> channelItems, rootItems;
  std::string channelLanguage;
  std::size_t firstItemAt = 0;
  for (;;) {
    auto k = t.next();
    if (!k) return k.error();
    if (*k == xml::XmlTokenizer::kEof || (*k == xml::XmlTokenizer::kEnd && t.depth() == 0)) break;
    if (*k != xml::XmlTokenizer::kStart) continue;
    if (isExtensionPrefix(elementPrefix(t))) {
      auto s = t.skipElement();
      if (!s) return s.error();
    } else if (t.localIs("item")) {
      auto item = readItem(t, opts);
      if (!item) return item.error();
      rootItems.push_back(std::move(*item));
    } else if (t.localIs("channel")) {
      // The items of the channel (of the last one, should there be several).
      channelItems.clear();
      const std::size_t depth = t.depth();
      for (;;) {
        auto c = t.next();
        if (!c) return c.error();
        if (*c == xml::XmlTokenizer::kEnd && t.depth() < depth) break;
        if (*c != xml::XmlTokenizer::kStart) continue;
        const bool own = !isExtensionPrefix(elementPrefix(t));
        const bool dc = elementPrefix(t) == "dc" || t.prefix() == "dc";
        if ((own || dc) && t.localIs("language")) {
          auto text = t.ownText();
          if (!text) return text.error();
          if (channelLanguage.empty()) channelLanguage = std::string(base::utf8::trimWhiteSpace(*text));
        } else if (own && t.localIs("item")) {
          if (channelItems.empty()) firstItemAt = t.offset();
          auto item = readItem(t, opts);
          if (!item) return item.error();
          channelItems.push_back(std::move(*item));
          if (channelItems.size() == kSampleItems) reserveForRest(channelItems, t, firstItemAt);
        } else {
          auto s = t.skipElement();
          if (!s) return s.error();
        }
      }
    } else {
      auto s = t.skipElement();
      if (!s) return s.error();
    }
  }
  for (Item& it : rootItems) channelItems.push_back(std::move(it));
  if (!channelLanguage.empty())
    for (Item& it : channelItems)
      if (it.language.empty()) it.language = channelLanguage;
  return channelItems;
}

}  // namespace feeds
