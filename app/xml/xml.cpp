/*
 * Turns a fetched feed body into UTF-8 text and walks it as a stream of XML tokens. decodeXml
 * settles the encoding by checking, in order, a byte-order mark, the UTF-16 shape of the first
 * bytes, the XML declaration, the transport charset and finally a guess. It then either borrows
 * the body unchanged or owns a converted copy. XmlTokenizer reads that text through next(), which
 * yields start, end, text and CDATA tokens while keeping a stack of open elements and a list of
 * namespace bindings that is trimmed back when each element closes. Self-closing tags and end tags
 * that close several elements queue end tokens, which later calls pop one at a time.
 */
#include "app/xml/xml.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "app/xml/encoding.h"
#include "base/ascii.h"
#include "base/utf8.h"

namespace xml {
namespace {

// XML white space; unlike the label trimming in the encoding code, form feed is not included.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Every byte from 0x80 up counts as a name byte, so UTF-8 names pass without being decoded.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void splitName(std::string_view qname, std::string_view& prefix, std::string_view& local) {
  auto colon = qname.find(':');
  // A leading or trailing colon, as in ":a" or "a:", leaves the whole name local with an empty
  // prefix; only the first colon splits.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == qname.size()) {
    prefix = {};
    local = qname;
  } else {
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
  }
}

// The value of pseudo-attribute `name` in an XML declaration's body.
std::optional<std::string_view> declAttr(std::string_view decl, std::string_view name) {
  // Walks the name="value" pairs in order, and any malformed pair ends the search with nullopt
  // even if the wanted name comes later. Example: in ' version="1.0" encoding="koi8-r"' the second
  // pair matches and "koi8-r" is returned.
  std::size_t i = 0;
  while (i < decl.size()) {
    while (i < decl.size() && isSpace(decl[i])) ++i;
    std::size_t ns = i;
    while (i < decl.size() && isNameChar(decl[i])) ++i;
    std::string_view n = decl.substr(ns, i - ns);
    while (i < decl.size() && isSpace(decl[i])) ++i;
    if (n.empty() || i >= decl.size() || decl[i] != '=') return std::nullopt;
    ++i;
    while (i < decl.size() && isSpace(decl[i])) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::nullopt;
    char q = decl[i++];
    std::size_t vs = i;
    while (i < decl.size() && decl[i] != q) ++i;
    if (i >= decl.size()) return std::nullopt;
    if (n == name) return decl.substr(vs, i - vs);
    ++i;
  }
  return std::nullopt;
}

}  // namespace

base::Result<XmlDocument> decodeXml(std::string_view body, std::string_view transportCharset) {
  XmlDocument doc;
  // Records the encoding name, then borrows the bytes when they are already valid UTF-8 or
  // converts them into owned storage. The replacement count goes into doc.replaced.
  auto convert = [&](std::string_view bytes, std::string_view name) -> base::Result<XmlDocument> {
    doc.encoding = name;
    if (name == "utf-8" && validUtf8(bytes)) {
      doc.borrowed = bytes;
      return std::move(doc);
    }
    auto text = toUtf8(bytes, name, &doc.replaced);
    if (!text) return text.error();
    doc.owned = std::move(*text);
    doc.isOwned = true;
    return std::move(doc);
  };
  // Byte-order marks take priority over any declaration or charset and are stripped before
  // conversion.
  if (body.starts_with("\xFE\xFF")) return convert(body.substr(2), "utf-16be");
  if (body.starts_with("\xFF\xFE")) return convert(body.substr(2), "utf-16le");
  // UTF-16 without a byte-order mark: '<' and the next ASCII character.
  if (body.size() >= 4 && body[0] == '\0' && body[1] == '<' && body[2] == '\0' && body[3] != '\0')
    return convert(body, "utf-16be");
  if (body.size() >= 4 && body[0] == '<' && body[1] == '\0' && body[2] != '\0' && body[3] == '\0')
    return convert(body, "utf-16le");
  // Only the three mark bytes are dropped; convert still validates the rest and repairs it if
  // needed.
  if (body.starts_with("\xEF\xBB\xBF")) return convert(body.substr(3), "utf-8");

  // The declaration, at the first markup of the document.
  std::size_t lt = body.find('<');
  // The declaration counts only as the first markup and only with white space after "<?xml", so
  // "<?xml-stylesheet" is not taken for one.
  if (lt != std::string_view::npos && body.substr(lt).starts_with("<?xml") && lt + 5 < body.size() &&
      isSpace(body[lt + 5])) {
    std::size_t end = body.find("?>", lt);
    if (end != std::string_view::npos) {
      if (auto label = declAttr(body.substr(lt + 5, end - lt - 5), "encoding")) {
        auto name = encodingForLabel(*label);
        // A declared label the encoding table does not know fails the whole decode instead of
        // falling back to a guess.
        if (!name)
          return base::Error(fmt::format("xml: encoding \"{}\" declared but not supported", std::string(*label)));
        // The declaration was readable as ASCII, so the bytes are not UTF-16.
        if (*name == "utf-16le" || *name == "utf-16be") return convert(body, "utf-8");
        // A declared encoding always beats the transport charset.
        return convert(body, *name);
      }
    }
  }
  // Without a declared encoding, the transport's; one that cannot apply to
  // bytes that read as ASCII (UTF-16) or that cannot be decoded at all
  // ("replacement") is passed over. So is a legacy one given to a body that
  // is valid UTF-8 beyond ASCII: text in a legacy encoding practically never
  // is, while servers that add a default charset (ISO-8859-1) to every text
  // reply are common.
  if (!transportCharset.empty()) {
    auto name = encodingForLabel(transportCharset);
    // Example: a body that is valid UTF-8 with accented letters, served with charset ISO-8859-1,
    // has the legacy name set aside, and the guess below reads it as UTF-8. A pure-ASCII body
    // still takes the transport charset.
    if (name && *name != "utf-16le" && *name != "utf-16be" && *name != "replacement" &&
        !(*name != "utf-8" && !isAscii(body) && validUtf8(body)))
      return convert(body, *name);
  }
  const std::string_view guess = undeclaredEncoding(body);
  // guessed is set only for the windows-1252 fallback; a guess of UTF-8 is not flagged.
  doc.guessed = guess != "utf-8";
  return convert(body, guess);
}

// Decodes XML's five named references and numeric ones; any other reference, such as an HTML name,
// is left as written.
void appendXmlText(std::string& out, std::string_view raw) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const void* amp = std::memchr(raw.data() + pos, '&', raw.size() - pos);
    if (!amp) break;
    std::size_t at = static_cast<const char*>(amp) - raw.data();
    out.append(raw.data() + pos, at - pos);
    // pos is already past the '&', so each path that does not consume the reference emits '&' and
    // resumes on the next byte.
    pos = at + 1;
    std::size_t semi = raw.find(';', at);
    // A reference is considered only when its ';' lies at most 12 bytes after the '&'.
    if (semi == std::string_view::npos || semi - at > 12) {
      out += '&';
      continue;
    }
    std::string_view name = raw.substr(at + 1, semi - at - 1);
    char c = 0;
    if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "amp") c = '&';
    else if (name == "apos") c = '\'';
    else if (name == "quot") c = '"';
    if (c) {
      out += c;
      pos = semi + 1;
      continue;
    }
    if (name.size() >= 2 && name[0] == '#') {
      // Only a lower-case 'x' marks hex, so "&#X41;" fails the digit check and stays as text.
      bool hex = name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      char32_t v = 0;
      bool ok = !digits.empty();
      for (char d : digits) {
        int x = (d >= '0' && d <= '9') ? d - '0'
                : (hex && d >= 'a' && d <= 'f') ? d - 'a' + 10
                : (hex && d >= 'A' && d <= 'F') ? d - 'A' + 10
                : -1;
        if (x < 0) { ok = false; break; }
        v = v * (hex ? 16 : 10) + char32_t(x);
        if (v > 0x10FFFF) v = 0x110000;  // saturate: a long run must not wrap round
      }
      // Values beyond Unicode become U+FFFD, while zero and surrogates fail the test below and
      // stay as written.
      if (ok && v > 0x10FFFF) v = 0xFFFD;  // beyond Unicode: as the HTML decoder reads it
      if (ok && v != 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        base::utf8::append(out, v);
        pos = semi + 1;
        continue;
      }
    }
    out += '&';  // unknown reference: kept as written
  }
  out.append(raw.data() + pos, raw.size() - pos);
}

std::string decodeXmlText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  appendXmlText(out, raw);
  return out;
}

// Only a view of doc is kept, so doc must outlive the tokenizer. Names, attribute values and text
// it hands out all point into doc.
XmlTokenizer::XmlTokenizer(std::string_view doc) : doc_(doc) {}

bool XmlTokenizer::localIs(std::string_view lower) const { return base::equalsIgnoreAsciiCase(local_, lower); }

// Returns the raw value with its references undecoded. The prefix must match exactly, the local
// name ignores ASCII case, and the first match wins.
std::optional<std::string_view> XmlTokenizer::attr(std::string_view local, std::string_view prefix) const {
  for (const XmlAttr& a : attrs_)
    if (a.prefix == prefix && base::equalsIgnoreAsciiCase(a.local, local)) return a.raw;
  return std::nullopt;
}

// Searches from the newest binding, so an inner xmlns shadows an outer one, and an unbound prefix
// gives an empty view. The "xml" prefix is fixed and cannot be rebound.
std::string_view XmlTokenizer::namespaceOf(std::string_view prefix) const {
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  for (auto it = ns_.rbegin(); it != ns_.rend(); ++it)
    if (it->prefix == prefix) return it->uri;
  return {};
}

base::Error XmlTokenizer::syntaxError(std::size_t at, std::string_view what) const {
  at = std::min(at, doc_.size());
  // The line number counts the newlines before at, so an error at EOF reports the last line.
  std::size_t line = 1 + std::count(doc_.begin(), doc_.begin() + at, '\n');
  return base::Error(fmt::format("XML syntax error on line {}: {}", line, what));
}

XmlTokenizer::Kind XmlTokenizer::popOne() {
  // Truncating to the mark saved at open drops exactly the namespace bindings the closing element
  // declared.
  ns_.resize(stack_.back().nsMark);
  stack_.pop_back();
  --pendingEnds_;
  if (stack_.empty()) done_ = true;  // the root has closed: the rest is ignored
  return kEnd;
}

// Advances past prolog content to the first start tag, the root element, and returns false if the
// input ends first.
base::Result<bool> XmlTokenizer::toRoot() {
  for (;;) {
    auto k = next();
    if (!k) return k.error();
    if (*k == kStart) return true;
    if (*k == kEof) return false;
  }
}

base::Result<XmlTokenizer::Kind> XmlTokenizer::next() {
  // Queued end tokens from a self-closing tag or a multi-level end tag are delivered before any
  // more input is read.
  if (pendingEnds_ > 0) return popOne();
  if (done_) return kEof;
  while (pos_ < doc_.size()) {
    if (doc_[pos_] != '<') {
      const void* lt = std::memchr(doc_.data() + pos_, '<', doc_.size() - pos_);
      std::size_t end = lt ? static_cast<const char*>(lt) - doc_.data() : doc_.size();
      std::size_t start = pos_;
      pos_ = end;
      // Text outside the root is dropped here, and CDATA there is dropped below.
      if (stack_.empty()) continue;  // text outside the root is passed over
      text_ = doc_.substr(start, end - start);
      return kText;
    }
    std::size_t lt = pos_;
    std::string_view rest = doc_.substr(lt);
    if (rest.size() < 2) return syntaxError(doc_.size(), "unexpected EOF");
    char c = rest[1];
    if (c == '?') {
      // Processing instructions, the XML declaration among them, are skipped unchecked.
      std::size_t end = doc_.find("?>", lt + 2);
      if (end == std::string_view::npos) return syntaxError(doc_.size(), "unexpected EOF");
      pos_ = end + 2;
      continue;
    }
    if (c == '!') {
      if (rest.starts_with("<!--")) {
        std::size_t end = doc_.find("-->", lt + 4);
        if (end == std::string_view::npos) return syntaxError(doc_.size(), "unexpected EOF");
        pos_ = end + 3;
        continue;
      }
      if (rest.starts_with("<![CDATA[")) {
        std::size_t end = doc_.find("]]>", lt + 9);
        if (end == std::string_view::npos) return syntaxError(doc_.size(), "unexpected EOF");
        pos_ = end + 3;
        if (stack_.empty()) continue;
        text_ = doc_.substr(lt + 9, end - lt - 9);
        return kCData;
      }
      // After "<!" only a name start may follow, as in "<!DOCTYPE"; anything else is an error.
      if (rest.size() < 3 || !isNameStart(rest[2]))
        return syntaxError(lt, "invalid sequence <! not part of <!-- or <![CDATA[");
      // A directive such as DOCTYPE: runs to its '>', past quoted strings,
      // the internal subset's declarations and comments.
      std::size_t i = lt + 2;
      // angle counts the nested '<' of internal-subset declarations, and the directive ends at the
      // '>' that brings it back to zero. Example: "<!DOCTYPE r [<!ENTITY a "x">]>" reaches 2 at
      // "<!ENTITY" and ends at the final '>'.
      int angle = 1;
      char quote = 0;
      while (i < doc_.size()) {
        char d = doc_[i];
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '<') {
          if (doc_.substr(i).starts_with("<!--")) {
            std::size_t end = doc_.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
          }
          ++angle;
        } else if (d == '>') {
          if (--angle == 0) break;
        }
        ++i;
      }
      if (i >= doc_.size()) return syntaxError(doc_.size(), "unexpected EOF");
      pos_ = i + 1;
      continue;
    }
    if (c == '/') return endTag(lt);
    return startTag(lt);
  }
  // Reaching the end of input with no element at all, or with elements still open, is an error; a
  // closed root stops earlier through done_.
  if (!rootSeen_) return syntaxError(doc_.size(), "no root element");
  if (!stack_.empty()) return syntaxError(doc_.size(), "unexpected EOF");
  return kEof;
}

base::Result<XmlTokenizer::Kind> XmlTokenizer::startTag(std::size_t lt) {
  std::size_t i = lt + 1;
  const std::size_t n = doc_.size();
  // doc_[i] is in range because next() already checked that the '<' has a byte after it.
  if (!isNameStart(doc_[i])) return syntaxError(lt, "expected element name after <");
  std::size_t ns = i;
  while (i < n && isNameChar(doc_[i])) ++i;
  std::string_view qname = doc_.substr(ns, i - ns);
  attrs_.clear();
  bool selfClosing = false;
  for (;;) {
    while (i < n && isSpace(doc_[i])) ++i;
    if (i >= n) return syntaxError(n, "unexpected EOF");
    char c = doc_[i];
    if (c == '>') {
      ++i;
      break;
    }
    if (c == '/') {
      if (i + 1 >= n) return syntaxError(n, "unexpected EOF");
      if (doc_[i + 1] != '>') return syntaxError(i, "expected /> in element");
      selfClosing = true;
      i += 2;
      break;
    }
    if (!isNameStart(c)) return syntaxError(i, "expected attribute name in element");
    std::size_t as = i;
    while (i < n && isNameChar(doc_[i])) ++i;
    XmlAttr a;
    splitName(doc_.substr(as, i - as), a.prefix, a.local);
    std::size_t afterName = i;
    while (i < n && isSpace(doc_[i])) ++i;
    if (i < n && doc_[i] == '=') {
      ++i;
      while (i < n && isSpace(doc_[i])) ++i;
      if (i >= n) return syntaxError(n, "unexpected EOF");
      char q = doc_[i];
      if (q == '"' || q == '\'') {
        // A quoted value ends at the next matching quote, so '>' and the other quote character may
        // appear inside it.
        const void* close = std::memchr(doc_.data() + i + 1, q, n - i - 1);
        if (!close) return syntaxError(n, "unexpected EOF");
        std::size_t end = static_cast<const char*>(close) - doc_.data();
        a.raw = doc_.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        // An unquoted value runs to a blank or the end of the tag.
        std::size_t vs = i;
        while (i < n && !isSpace(doc_[i]) && doc_[i] != '>' &&
               !(doc_[i] == '/' && i + 1 < n && doc_[i + 1] == '>'))
          ++i;
        if (i == vs) return syntaxError(i, "unquoted or missing attribute value in element");
        a.raw = doc_.substr(vs, i - vs);
      }
    } else {
      // For an HTML-style boolean attribute the value is the name as written, so a bare selected
      // reads as selected="selected".
      i = afterName;  // an attribute without a value takes its name
      a.raw = a.prefix.empty() ? a.local : doc_.substr(as, i - as);
    }
    attrs_.push_back(a);
  }
  Open o;
  // nsMark records the binding count before this element's xmlns attributes are added, so closing
  // it removes exactly those bindings.
  o.nsMark = ns_.size();
  // innerBegin is the offset just past the start tag, where the slice returned by skipElement
  // begins.
  o.innerBegin = i;
  splitName(qname, prefix_, local_);
  o.local = local_;
  for (const XmlAttr& a : attrs_) {
    if (a.prefix.empty() && a.local == "xmlns") ns_.push_back({"", a.raw});
    else if (a.prefix == "xmlns") ns_.push_back({a.local, a.raw});
  }
  stack_.push_back(o);
  rootSeen_ = true;
  pos_ = i;
  // A self-closing tag returns kStart now and queues one end token. Setting endTagStart_ to the
  // tag's end gives skipElement an empty slice.
  if (selfClosing) {
    pendingEnds_ = 1;
    endTagStart_ = i;
  }
  return kStart;
}

base::Result<XmlTokenizer::Kind> XmlTokenizer::endTag(std::size_t lt) {
  std::size_t i = lt + 2;
  const std::size_t n = doc_.size();
  if (i >= n) return syntaxError(n, "unexpected EOF");
  if (!isNameStart(doc_[i])) return syntaxError(lt, "expected element name after </");
  std::size_t ns = i;
  while (i < n && isNameChar(doc_[i])) ++i;
  std::string_view prefix, local;
  splitName(doc_.substr(ns, i - ns), prefix, local);
  while (i < n && isSpace(doc_[i])) ++i;
  if (i >= n) return syntaxError(n, "unexpected EOF");
  if (doc_[i] != '>') return syntaxError(i, "invalid characters between </" + std::string(local) + " and >");
  pos_ = i + 1;
  // An end tag that arrives while no element is open is an error.
  if (stack_.empty()) return syntaxError(lt, "unexpected end element </" + std::string(local) + ">");
  // Close the innermost open element of that name with everything inside
  // it; an end tag naming no open element closes the innermost one.
  std::size_t count = 1;
  // Searches from the innermost open element and closes down to and including the match. Example:
  // with a, b and c open, "</b>" gives count 2, and end tokens for c and then b follow.
  for (std::size_t k = stack_.size(); k-- > 0;) {
    if (base::equalsIgnoreAsciiCase(stack_[k].local, local)) {
      count = stack_.size() - k;
      break;
    }
  }
  pendingEnds_ = count;
  // endTagStart_ at this tag's '<' lets skipElement cut the element's content just before the end
  // tag.
  endTagStart_ = lt;
  return popOne();
}

base::Result<std::string_view> XmlTokenizer::skipElement() {
  // Must be called right after the element's kStart. It consumes everything up to that element's
  // end and returns its raw inner markup, undecoded.
  std::size_t d = stack_.size();
  std::size_t begin = stack_.back().innerBegin;
  for (;;) {
    auto k = next();
    if (!k) return k.error();
    // The end token that drops the stack below d is this element's own. When a multi-level end tag
    // closes it, endTagStart_ points at that shared tag.
    if (*k == kEnd && stack_.size() < d) return doc_.substr(begin, endTagStart_ - begin);
    if (*k == kEof) return syntaxError(doc_.size(), "unexpected EOF");
  }
}

// Must follow the element's kStart. Collects the text and CDATA that are direct children of the
// current element and passes over everything inside child elements.
base::Result<std::string> XmlTokenizer::ownText() {
  std::size_t d = stack_.size();
  std::string out;
  for (;;) {
    auto k = next();
    if (!k) return k.error();
    if (*k == kEnd && stack_.size() < d) return out;
    if (*k == kEof) return syntaxError(doc_.size(), "unexpected EOF");
    if (stack_.size() != d) continue;  // inside a child element
    // Text has its references decoded by XML rules, while CDATA is appended verbatim.
    if (*k == kText) appendXmlText(out, text_);
    else if (*k == kCData) out.append(text_);
    else if (*k == kStart) {
      auto skipped = skipElement();
      if (!skipped) return skipped.error();
    }
  }
}

}  // namespace xml
