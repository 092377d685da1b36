// Internal to qv_html: where MyHTML's reading of the end of its input, or
// of the end of a text or attribute value, differs from the HTML standard,
// and how the parser wrapper steers around it. MyHTML, at the end of its
// input, writes a cut-off start tag's name as text or keeps the tag, and
// makes an element of a final "<" after a tag; and when a text or an
// attribute value ends while a named character reference could still grow
// into a longer name, it loses the characters after the longest match
// ("&noti" gave "¬", not "¬i"; in an attribute value "&noti" gave "¬",
// where the standard keeps "&noti").
//
// The wrapper feeds its input in chunks, cut before every such reference:
//   - refToRewrite(s, amp): for the '&' at s[amp], the length of it and the
//     run of ASCII letters and digits after it when a name that needs no
//     semicolon begins the run and is shorter than it, else 0;
//   - rewriteRef(tree, ref): with everything before the reference read, the
//     reference written so that MyHTML reads it as the standard does where
//     the tokenizer stands: in text, the name with its semicolon and then
//     the rest ("&not;i"); in an attribute value, where such a reference is
//     not decoded, the ampersand escaped ("&amp;noti"); elsewhere (raw
//     text, comments) "" for unchanged;
//   - cutOffTag(tree): after everything was read, whether the input ends
//     inside a tag (its name or attributes: where its name begins, counted
//     in bytes fed) or right after a "<" (`lone`). The standard drops such
//     a tag, and a lone "<" is text.
// These read MyHTML's internal tokenizer state, whose headers cannot be
// mixed with the public myhtml/api.h in one translation unit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct myhtml_tree;

namespace html::detail {

std::size_t refToRewrite(std::string_view s, std::size_t amp);
std::string rewriteRef(myhtml_tree* tree, std::string_view ref);

// Whether the tokenizer stands in text (its data state), where "</>" is
// dropped.
bool inText(myhtml_tree* tree);

struct CutOff {
  std::size_t name = std::string_view::npos;  // offset fed before the tag's name
  bool lone = false;                          // a final "<": it becomes text
};
CutOff cutOffTag(myhtml_tree* tree);

}  // namespace html::detail
