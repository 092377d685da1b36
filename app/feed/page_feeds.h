// The feeds an HTML page names, for a sysop who configured the page's
// address instead of its feed's.
//
// pageFeedLinks parses the page's head (the body up to its "</head>", at
// most kPageHeadBytes) as HTML and returns the "href" of every "link" element
// whose "rel" holds the token "alternate" and whose "type" is a feed's
// (application/rss+xml, application/atom+xml, application/rdf+xml,
// application/feed+json; ASCII case ignored), resolved against the page's
// <base href> or else `pageUrl`, in document order, without repeats, at most
// kMaxPageFeeds of them. Nothing when there is none, or the body is no HTML.
//
// Thread-safe (each thread has its own HTML parser).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace feeds {

inline constexpr std::size_t kPageHeadBytes = 256 * 1024;
inline constexpr std::size_t kMaxPageFeeds = 8;

std::vector<std::string> pageFeedLinks(std::string_view body, std::string_view pageUrl);

}  // namespace feeds
