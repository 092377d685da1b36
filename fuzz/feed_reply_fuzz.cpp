// What a server's reply brings besides the feed, on arbitrary bytes: the
// first line is a header value (a Content-Type, a Retry-After), the rest a
// body, read as an XML document in that charset, as an HTML page naming its
// feeds, as markup whose links are resolved, and as a stored HTTP state.
// Nothing may crash; a decoded document is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/feed/atom_html.h"
#include "app/xml/encoding.h"
#include "app/feed/page_feeds.h"
#include "app/net/url.h"
#include "app/xml/xml.h"
#include "app/net/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = in.find('\n');
  const std::string_view header = in.substr(0, nl);
  const std::string_view body = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

  const std::string charset = xml::contentTypeCharset(header);
  if (auto doc = xml::decodeXml(body, charset); doc && !xml::validUtf8(doc->text())) abort();
  (void)net::retryAfterTime(header, 1700000000);

  for (const std::string& link : feeds::pageFeedLinks(body, "http://h/a/page.html"))
    if (link.empty()) abort();
  (void)feeds::resolveHtmlUrlsAgainstDocument(body, "http://h/a/feed.xml");
  (void)net::withoutUserInfo(header);
  return 0;
}
