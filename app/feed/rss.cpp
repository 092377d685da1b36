// The RSS reader (0.9x, 1.0, 2.0).
#include <optional>
#include <string>

#include "app/feed/dates.h"
#include "app/feed/readers.h"
#include "app/feed/text.h"
#include "app/feed/xml.h"
#include "app/feed/xml_names.h"

namespace feeds {
namespace {

base::Time toUtc(const base::Time& t) { return base::Time{t.sec, t.nsec, 0, "UTC"}; }

struct RawItem {
  std::string title, description, link, guid, pubDate;
  bool hasPubDate = false;
  std::optional<std::string> dcTitle, dcDescription, dcDate;
};

Item finish(RawItem&& r) {
  Item it;
  it.title = !r.title.empty() ? std::move(r.title) : r.dcTitle.value_or("");
  it.description = !r.description.empty() ? std::move(r.description) : r.dcDescription.value_or("");
  it.link = std::move(r.link);
  it.guid = std::move(r.guid);
  if (r.hasPubDate) {
    if (auto t = parseDate(r.pubDate)) it.publishedTime = toUtc(*t);
  }
  if (!it.publishedTime && r.dcDate) it.publishedTime = parseDate(*r.dcDate);
  it.published = !r.pubDate.empty() ? std::move(r.pubDate) : r.dcDate.value_or("");
  return it;
}

// After the item's start tag: reads the item through its end.
base::Result<Item> readItem(XmlTokenizer& t) {
  RawItem r;
  const std::size_t depth = t.depth();
  for (;;) {
    auto k = t.next();
    if (!k) return k.error();
    if (*k == XmlTokenizer::kEnd && t.depth() < depth) break;
    if (*k != XmlTokenizer::kStart) continue;
    std::string_view prefix = elementPrefix(t);
    if (isExtensionPrefix(prefix)) {
      bool dc = prefix == "dc" || t.prefix() == "dc";
      std::optional<std::string>* slot = nullptr;
      if (dc && t.localIs("title")) slot = &r.dcTitle;
      else if (dc && t.localIs("description")) slot = &r.dcDescription;
      else if (dc && t.localIs("date")) slot = &r.dcDate;
      if (slot && !*slot) {
        auto text = t.ownText();
        if (!text) return text.error();
        *slot = std::string(trimSpace(*text));
      } else {
        auto s = t.skipElement();
        if (!s) return s.error();
      }
      continue;
    }
    std::string* field = nullptr;
    if (t.localIs("title")) field = &r.title;
    else if (t.localIs("description")) field = &r.description;
    else if (t.localIs("link")) field = &r.link;
    else if (t.localIs("guid")) field = &r.guid;
    else if (t.localIs("pubdate")) field = &r.pubDate, r.hasPubDate = true;
    auto inner = t.skipElement();
    if (!inner) return inner.error();
    if (field) *field = extractText(*inner);
  }
  return finish(std::move(r));
}

}  // namespace

base::Result<std::vector<Item>> readRss(std::string_view body) {
  auto doc = decodeXml(body);
  if (!doc) return doc.error();
  XmlTokenizer t(doc->text());
  for (;;) {  // to the root
    auto k = t.next();
    if (!k) return k.error();
    if (*k == XmlTokenizer::kStart) break;
    if (*k == XmlTokenizer::kEof) return std::vector<Item>{};
  }
  std::vector<Item> channelItems, rootItems;
  for (;;) {
    auto k = t.next();
    if (!k) return k.error();
    if (*k == XmlTokenizer::kEof || (*k == XmlTokenizer::kEnd && t.depth() == 0)) break;
    if (*k != XmlTokenizer::kStart) continue;
    if (isExtensionPrefix(elementPrefix(t))) {
      auto s = t.skipElement();
      if (!s) return s.error();
    } else if (t.localIs("item")) {
      auto item = readItem(t);
      if (!item) return item.error();
      rootItems.push_back(std::move(*item));
    } else if (t.localIs("channel")) {
      // The items of the channel (of the last one, should there be several).
      channelItems.clear();
      const std::size_t depth = t.depth();
      for (;;) {
        auto c = t.next();
        if (!c) return c.error();
        if (*c == XmlTokenizer::kEnd && t.depth() < depth) break;
        if (*c != XmlTokenizer::kStart) continue;
        if (!isExtensionPrefix(elementPrefix(t)) && t.localIs("item")) {
          auto item = readItem(t);
          if (!item) return item.error();
          channelItems.push_back(std::move(*item));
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
  return channelItems;
}

}  // namespace feeds
