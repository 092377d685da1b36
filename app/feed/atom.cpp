// The Atom reader (0.3 and 1.0).
#include <optional>
#include <string>

#include "app/dates/dates.h"
#include "app/feed/atom_html.h"
#include "app/xml/charref.h"
#include "app/xml/encoding.h"
#include "app/feed/media.h"
#include "app/feed/readers_internal.h"
#include "app/feed/text.h"
#include "app/net/url.h"
#include "app/xml/xml.h"
#include "app/feed/xml_names.h"
#include "base/utf8.h"

namespace feeds {
namespace {

base::Time toUtc(const base::Time& t) { return base::Time{t.sec, t.nsec, 0, "UTC"}; }

bool isOwnElement(const xml::XmlTokenizer& t) {
  std::string_view p = elementPrefix(t);
  return p == "atom" || !isExtensionPrefix(p);
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The base in effect inside the current start element, given its parent's:
// its xml:base resolved against the parent's base as RFC 3986 says (a base
// "http://h/blog/feed.atom" and xml:base "posts/" give "http://h/blog/posts/").
std::string elementBase(const xml::XmlTokenizer& t, const std::string& parentBase) {
  auto raw = t.attr("base", "xml");
  if (!raw) return parentBase;
  std::string value = xml::decodeXmlText(*raw);
  if (value.empty()) return parentBase;
  return net::resolveReference(parentBase, value);
}

std::optional<std::string> decodeBase64(std::string_view s) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string clean;
  clean.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = clean[i + k];
      if (c == '=') {
        if (i + 4 != clean.size() || k < 2) return std::nullopt;
        v[k] = 0;
        ++pad;
      } else {
        if (pad) return std::nullopt;  // data after padding
        v[k] = value(c);
        if (v[k] < 0) return std::nullopt;
      }
    }
    unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out += char(n >> 16);
    if (pad < 2) out += char((n >> 8) & 0xFF);
    if (pad < 1) out += char(n & 0xFF);
  }
  return out;
}

// A text construct's text, or its markup left in the document.
struct ConstructText {
  std::string text;
  // Instead of text: describe() reads it, links resolved against the base.
  std::string_view markup;
  bool html = false;  // of type html or xhtml: `text` is markup
};

// A text construct (title, summary, id) after its start tag. With `defer`,
// an html construct whose text cannot come out empty before its links are
// resolved (escaped markup, or markup that opens with a non-empty CDATA
// section) stays in the document: its text is then extractText(markup),
// links resolved against `base`.
base::Result<ConstructText> readTextConstruct(xml::XmlTokenizer& t, const std::string& base, bool isId, bool defer) {
  std::string type = lowerAscii(xml::decodeXmlText(t.attr("type").value_or("")));
  std::string mode = lowerAscii(xml::decodeXmlText(t.attr("mode").value_or("")));
  auto inner = t.skipElement();
  if (!inner) return inner.error();
  std::string_view markup = base::utf8::trimWhiteSpace(*inner);
  if (defer && type == "html" && !markup.empty() &&
      (markup.find('<') == std::string_view::npos ||
       (markup.starts_with("<![CDATA[") && !markup.substr(9).starts_with("]]>"))))
    return ConstructText{.text = {}, .markup = markup, .html = true};
  std::string result;
  bool xhtml = type.find("xhtml") != std::string::npos;
  if (markup.find("<![CDATA[") != std::string_view::npos) {
    result = stripCData(markup);
    if (type == "html" || xhtml) result = resolveHtmlUrls(result, base);
  } else if (type == "text" || type.starts_with("text/") || (type.empty() && mode.empty())) {
    result = xml::decodeEntityRuns(markup);
  } else if (xhtml) {
    result = resolveHtmlUrls(unwrapDiv(markup), base);
  } else if (type == "html") {
    // Escaped markup has no element to unwrap: only raw markup goes to the
    // HTML parser.
    if (markup.find('<') != std::string_view::npos)
      result = resolveHtmlUrls(xml::decodeEntityRuns(unwrapDiv(markup)), base);
    else
      result = resolveHtmlUrls(xml::decodeEntityRuns(markup), base);
  } else if (auto decoded = decodeBase64(markup)) {
    result = xml::validUtf8(*decoded) ? std::move(*decoded) : xml::sanitizeUtf8(*decoded);
  } else {
    result = std::string(markup);
  }
  if (isId && !base.empty()) result = net::resolveUrl(base, result);
  return ConstructText{.text = std::move(result), .markup = {}, .html = type == "html" || xhtml};
}

// A summary or content as read: its text, or its markup and base.
struct Body {
  ConstructText read;
  std::string base;

  bool deferred() const { return !read.markup.empty(); }
};

struct RawEntry {
  std::string title, id, link, published, updated;
  std::vector<Enclosure> enclosures;
  Body summary, content;
  std::string media;  // media:description, with body: content
  bool hasLink = false;
};

void setDescription(Item& it, Body& body) {
  if (!body.deferred()) {
    it.description = std::move(body.read.text);
    return;
  }
  it.descriptionMarkup = body.read.markup;
  it.descriptionBase = std::move(body.base);
}

// The language in effect at the current start element: its xml:lang, else
// its parent's.
std::string elementLanguage(const xml::XmlTokenizer& t, const std::string& parent) {
  auto raw = t.attr("lang", "xml");
  if (!raw) return parent;
  return std::string(base::utf8::trimWhiteSpace(xml::decodeXmlText(*raw)));
}

base::Result<Item> readEntry(xml::XmlTokenizer& t, const std::string& feedBase, const std::string& feedLanguage,
                             const ReadOptions& opts) {
  RawEntry r;
  const std::string entryBase = elementBase(t, feedBase);
  std::string language = elementLanguage(t, feedLanguage);
  const std::size_t depth = t.depth();
  for (;;) {
    auto k = t.next();
    if (!k) return k.error();
    if (*k == xml::XmlTokenizer::kEnd && t.depth() < depth) break;
    if (*k != xml::XmlTokenizer::kStart) continue;
    if (opts.body == BodySource::kContent && isMediaBody(t)) {
      auto m = readMediaDescription(t);
      if (!m) return m.error();
      if (r.media.empty()) r.media = std::move(*m);
      continue;
    }
    if (!isOwnElement(t)) {
      auto s = t.skipElement();
      if (!s) return s.error();
      continue;
    }
    std::string base = elementBase(t, entryBase);
    std::string* construct = nullptr;
    Body* body = nullptr;
    std::string* plain = nullptr;
    if (t.localIs("title")) construct = &r.title;
    else if (t.localIs("summary")) body = &r.summary;
    else if (t.localIs("id")) construct = &r.id;
    // Content given by reference (src) has no text here.
    else if (opts.body == BodySource::kContent && t.localIs("content") && !t.attr("src")) body = &r.content;
    else if (t.localIs("published") || t.localIs("issued")) plain = &r.published;
    else if (t.localIs("updated") || t.localIs("modified")) plain = &r.updated;
    else if (t.localIs("link") && xml::decodeXmlText(t.attr("rel").value_or("")) == "enclosure") {
      std::string href(base::utf8::trimWhiteSpace(xml::decodeXmlText(t.attr("href").value_or(""))));
      if (!href.empty())
        r.enclosures.push_back(
            Enclosure{.url = base.empty() ? std::move(href) : net::resolveUrl(base, href),
                      .type = std::string(base::utf8::trimWhiteSpace(xml::decodeXmlText(t.attr("type").value_or("")))),
                      .length = enclosureLength(xml::decodeXmlText(t.attr("length").value_or("")))});
    } else if (t.localIs("link") && !r.hasLink) {
      std::string rel = xml::decodeXmlText(t.attr("rel").value_or(""));
      if (rel.empty() || rel == "alternate") {
        std::string href = xml::decodeXmlText(t.attr("href").value_or(""));
        r.link = base.empty() ? href : net::resolveUrl(base, href);
        r.hasLink = true;
      }
    }
    if (construct) {
      auto text = readTextConstruct(t, base, construct == &r.id, false);
      if (!text) return text.error();
      // A title of markup is shown as its text: a subject holds no tags.
      if (construct == &r.title && text->html) *construct = htmlTextLine(text->text);
      else *construct = std::move(text->text);
      continue;
    }
    if (body) {
      // Resolving links may leave a content empty, and then the summary is
      // taken instead: a content with a base is read at once.
      const bool defer = opts.deferBodies && (body == &r.summary || base.empty());
      auto text = readTextConstruct(t, base, false, defer);
      if (!text) return text.error();
      *body = Body{std::move(*text), std::move(base)};
      continue;
    }
    auto inner = t.skipElement();
    if (!inner) return inner.error();
    if (plain) *plain = extractText(*inner);
  }
  Item it;
  it.title = std::move(r.title);
  setDescription(it, r.content.deferred() || !r.content.read.text.empty() ? r.content : r.summary);
  if (it.description.empty() && it.descriptionMarkup.empty()) it.description = std::move(r.media);
  it.link = std::move(r.link);
  it.guid = std::move(r.id);
  if (auto p = dates::parseDate(r.published)) it.publishedTime = toUtc(*p);
  else if (auto u = dates::parseDate(r.updated)) it.publishedTime = toUtc(*u);
  it.published = !r.published.empty() ? std::move(r.published) : std::move(r.updated);
  it.language = std::move(language);
  it.enclosures = std::move(r.enclosures);
  return it;
}

}  // namespace

base::Result<std::vector<Item>> readAtom(std::string_view body, const ReadOptions& opts) {
  auto doc = xml::decodeXml(body);
  if (!doc) return doc.error();
  ReadOptions atOnce = opts;
  atOnce.deferBodies = false;  // the decoded document does not outlive the call
  return readAtomDocument(doc->text(), atOnce);
}

base::Result<std::vector<Item>> readAtomDocument(std::string_view document, const ReadOptions& opts) {
  xml::XmlTokenizer t(document);
  auto root = t.toRoot();
  if (!root) return root.error();
  if (!*root) return std::vector<Item>{};
  const std::string feedBase = elementBase(t, "");
  const std::string feedLanguage = elementLanguage(t, "");
  std::vector<Item> items;
  for (;;) {
    auto k = t.next();
    if (!k) return k.error();
    if (*k == xml::XmlTokenizer::kEof || (*k == xml::XmlTokenizer::kEnd && t.depth() == 0)) break;
    if (*k != xml::XmlTokenizer::kStart) continue;
    if (isOwnElement(t) && t.localIs("entry")) {
      auto item = readEntry(t, feedBase, feedLanguage, opts);
      if (!item) return item.error();
      items.push_back(std::move(*item));
    } else {
      auto s = t.skipElement();
      if (!s) return s.error();
    }
  }
  return items;
}

}  // namespace feeds
