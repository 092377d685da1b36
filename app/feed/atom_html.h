// HTML rewriting for Atom text constructs, on the HTML parser.
//
// unwrapDiv parses `markup` as an HTML fragment (in a body); when the only
// element at its top level is one "div", returns that div's inner HTML as
// the serializer writes it, else `markup` unchanged.
//
// resolveHtmlUrls parses `markup` as an HTML fragment and, on every element,
// resolves against `base` (see resolveUrl) the value of the first of its
// attributes among action, background, cite, codebase, data, href, poster,
// profile, scheme, src, uri and usemap, then serializes the fragment. An
// empty base returns `markup` unchanged.
//
// resolveHtmlUrlsAgainstDocument does the same against the address of the
// document that holds the markup (resolveReference: "http://h/a/feed.xml"
// and "b.html" give "http://h/a/b.html"), rewriting only values that are
// relative references (not empty, without a scheme); markup without any
// such value is returned unchanged, unparsed.
//
// htmlTextLine gives the text of `markup` as one line, as a subject shows
// an HTML title: tags dropped (a line break or block element parts words),
// script and style left out, character references decoded, white space
// collapsed to single blanks and trimmed. Markup longer than
// html::kPieceBytes is read a piece at a time.
//
// All parse through the shared HTML wrapper (app/html/html_dom.h), so the
// depth cap and the NUL removal of descriptions apply here too: deeply nested
// markup costs time linear in its size. Markup longer than html::kPieceBytes
// is never parsed whole: unwrapDiv then unwraps without parsing (markup that
// begins with a div start tag and ends with a div end tag gives what stands
// between them, unchanged), and resolveHtmlUrls parses and serializes it in
// pieces (app/html/html_pieces.h).
//
// None fails: markup the parser cannot take is returned unchanged.
// Thread-safe (each thread has its own parser).
#pragma once

#include <string>
#include <string_view>

namespace feeds {

std::string unwrapDiv(std::string_view markup);
std::string resolveHtmlUrls(std::string_view markup, std::string_view base);
std::string resolveHtmlUrlsAgainstDocument(std::string_view markup, std::string_view base);
std::string htmlTextLine(std::string_view markup);

}  // namespace feeds
