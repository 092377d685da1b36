// Internal to the renderer: the tidy layout's decisions about links, images
// and emphasis.
//
// sameAddress: whether a link's text is its own address, ignoring the
// scheme ("https://", "mailto:") and one final '/' on either side.
// sameDocument: whether an address points at the item's own page: equal
// ignoring the scheme, a final '/' and the fragment ("#more-12"); an empty
// item address matches nothing.
// imageText: the text an image stands for, its alt trimmed; empty when the
// alt is missing, blank, or only names a file ("photo.JPG", "logo.svg").
// emphasise: bold text between asterisks, each stretch of words on its own
// so that no link group is enclosed ("*View Full Coverage* ( url )");
// whitespace stays outside the markers, a stretch without a letter or digit
// beside a link group gets none, and text without words comes back as it is
// (the caller writes no markers around nothing).
//
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace render {

bool sameAddress(std::string_view text, std::string_view href);
bool sameDocument(std::string_view href, std::string_view itemLink);
std::string_view imageText(std::string_view alt);

// `groups`: ascending, non-overlapping byte ranges of `text` that are link
// groups. Appends to `out` and returns whether markers were written; with
// `outGroups`, the ranges of the groups in `out` are appended to it.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
bool emphasise(std::string_view text, const Ranges& groups, std::string& out, Ranges* outGroups = nullptr);

}  // namespace render
