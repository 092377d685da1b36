// A small pull tokenizer for feed XML, over a UTF-8 document.
//
// decodeXml turns a fetched body into a UTF-8 document: a UTF-8 byte-order
// mark is dropped, a UTF-16 document (by its byte-order mark or its first
// bytes) is converted, otherwise the encoding named in the XML declaration
// is applied, else the one the transport names (the charset of the HTTP
// Content-Type, when the WHATWG Encoding Standard knows it), else UTF-8 or,
// for bytes that are not UTF-8, windows-1252 (undeclaredEncoding,
// app/feed/encoding.h; XmlDocument::guessed tells).
// Bytes not valid in that encoding become U+FFFD, counted in
// XmlDocument::replaced. A declared encoding label the Encoding Standard
// does not know is an error.
//
// XmlTokenizer reads the document as a lenient reader does: text before the
// root element and everything after it are passed over, the DOCTYPE (with
// any internal subset) is skipped and its entities are never expanded, an
// attribute without a value takes its name as value, an unquoted value runs
// to the next blank or '>', and an end tag closes the open element of its
// name and every element inside it (or, when no open element has its name,
// only the innermost one). A document that ends inside markup or with
// elements open, or whose tag syntax is broken, is an error:
//   "XML syntax error on line 3: unexpected EOF".
//
// The tokenizer hands out views into the document, which must outlive it:
// names, raw attribute values, raw text and the inner markup of an element
// exactly as it stands. Memory use is the open-element stack and the
// attributes of one tag. Not thread-safe; use one tokenizer per thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace xml {

struct XmlDocument {
  std::string owned;         // the converted text, when conversion was needed
  std::string_view borrowed; // the input itself, when it was already UTF-8
  bool isOwned = false;
  std::string_view encoding = "utf-8";  // what the body was read in
  std::size_t replaced = 0;             // characters not valid in it
  bool guessed = false;  // nothing named the encoding and the bytes were not UTF-8
  std::string_view text() const { return isOwned ? std::string_view(owned) : borrowed; }
};

// `body` must outlive the result when no conversion was needed.
base::Result<XmlDocument> decodeXml(std::string_view body, std::string_view transportCharset = {});

// The five predefined and the numeric references of XML decoded; every
// other '&' is kept as it is.
std::string decodeXmlText(std::string_view raw);
void appendXmlText(std::string& out, std::string_view raw);

struct XmlAttr {
  std::string_view prefix;  // "" when none
  std::string_view local;
  std::string_view raw;     // the value as written, references not decoded
};

class XmlTokenizer {
 public:
  enum Kind { kStart, kEnd, kText, kCData, kEof };

  explicit XmlTokenizer(std::string_view doc);

  // The next event. After the root element has closed, always kEof.
  base::Result<Kind> next();

  // Reads up to the root element's start: true there, false when the
  // document has no element.
  base::Result<bool> toRoot();

  // Of the last kStart (valid until the next call of next()):
  std::string_view prefix() const { return prefix_; }
  std::string_view local() const { return local_; }
  // True when the local name equals `lower` ignoring ASCII case.
  bool localIs(std::string_view lower) const;
  const std::vector<XmlAttr>& attrs() const { return attrs_; }
  // The raw value of the first attribute with this local name (ASCII case
  // ignored) and prefix, if any.
  std::optional<std::string_view> attr(std::string_view local, std::string_view prefix = {}) const;
  // The namespace bound to `prefix` in the current element's scope ("" for
  // none; prefix "" asks for the default namespace).
  std::string_view namespaceOf(std::string_view prefix) const;

  // Open elements, the last kStart's element included (root = 1).
  std::size_t depth() const { return stack_.size(); }

  // Bytes of the document read so far, and in all.
  std::size_t offset() const { return pos_; }
  std::size_t documentSize() const { return doc_.size(); }

  // Of the last kText/kCData: the raw text (CDATA: the section's content).
  std::string_view text() const { return text_; }

  // After a kStart: reads through the element's end and returns its inner
  // markup exactly as it stands in the document.
  base::Result<std::string_view> skipElement();

  // After a kStart: reads through the element's end and returns its own
  // character data (references of XML decoded, CDATA sections' contents),
  // without the text of child elements.
  base::Result<std::string> ownText();

 private:
  struct Open {
    std::string_view local;
    std::size_t nsMark;
    std::size_t innerBegin;
  };
  struct Binding {
    std::string_view prefix, uri;
  };

  base::Error syntaxError(std::size_t at, std::string_view what) const;
  base::Result<Kind> startTag(std::size_t lt);
  base::Result<Kind> endTag(std::size_t lt);
  Kind popOne();

  std::string_view doc_;
  std::size_t pos_ = 0;
  bool rootSeen_ = false;
  bool done_ = false;
  std::vector<Open> stack_;
  std::vector<Binding> ns_;
  std::vector<XmlAttr> attrs_;
  std::string_view prefix_, local_, text_;
  std::size_t pendingEnds_ = 0;   // End events still owed for the last end tag
  std::size_t endTagStart_ = 0;   // '<' of the end tag being reported
};

}  // namespace xml
