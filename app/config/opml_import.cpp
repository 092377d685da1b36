/*
 * Turns an OPML subscription list into the "feeds:" part of a configuration file, as YAML text.
 * Each outline element with a non-blank xmlUrl becomes one feed entry, in document order. Other
 * outlines are skipped, but the elements inside them are still visited. Each entry gets a
 * timestamp file named from a lower-case slug of its title or host, kept distinct by numeric
 * suffixes. It also gets an upper-case echo name built from the optional prefix and the same
 * words, kept within the echo name limit.
 */
#include "app/config/opml_import.h"

#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/config/echo_name.h"
#include "app/xml/xml.h"
#include "base/ascii.h"
#include "base/file.h"
#include "base/one_line.h"
#include "base/path.h"
#include "base/utf8.h"

namespace app {
namespace {

constexpr std::size_t kMaxSlugBytes = 40;

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The words of `text` (runs of ASCII letters and digits), lower-cased and
// joined by `joint`, at most `limit` bytes, cut at a word's end when it can
// be.
std::string words(std::string_view text, char joint, std::size_t limit) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (!isAsciiAlnum(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) {
      if (out.size() + 2 > limit) break;
      out += joint;
      gap = false;
    }
    if (out.size() >= limit) break;
    out += base::asciiLower(c);
  }
  while (!out.empty() && out.back() == joint) out.pop_back();
  return out;
}

// The host of a URL ("https://www.example.org:8080/x" -> "www.example.org").
std::string_view hostOf(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const std::size_t at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return url.substr(0, url.find(':'));
}

// A YAML double-quoted string.
std::string yamlQuoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') out += '\\', out += ch;
    else if (c < 32 || c == 127) out += fmt::format("\\x{:02X}", c);
    else out += ch;
  }
  return out + "\"";
}

struct Outline {
  std::string url, title;
};

}  // namespace

base::Result<std::string> feedsFromOpml(std::string_view body, const std::string& name, const OpmlImport& how) {
  auto doc = xml::decodeXml(body);
  if (!doc) return doc.error();
  xml::XmlTokenizer tok(doc->text());
  auto root = tok.toRoot();
  if (!root) return root.error();
  // Fails when the document has no root element or the root is not <opml>. The message names the
  // root it found, if there is one.
  if (!*root || !tok.localIs("opml"))
    return base::Error(fmt::format("{}: not an OPML file (the root element is <{}>)", name,
                                   *root ? base::logText(tok.local()) : std::string()));
  std::vector<Outline> outlines;
  for (;;) {
    auto kind = tok.next();
    if (!kind) return kind.error();
    if (*kind == xml::XmlTokenizer::kEof) break;
    if (*kind != xml::XmlTokenizer::kStart || !tok.localIs("outline")) continue;
    const auto url = tok.attr("xmlurl");
    if (!url) continue;
    Outline o;
    o.url = std::string(base::utf8::trimWhiteSpace(xml::decodeXmlText(*url)));
    if (o.url.empty()) continue;
    // The title attribute is preferred. The text attribute is used only when the title is missing
    // or blank after trimming.
    for (std::string_view key : {"title", "text"}) {
      if (auto t = tok.attr(key)) {
        o.title = base::oneLine(base::utf8::trimWhiteSpace(xml::decodeXmlText(*t)));
        if (!o.title.empty()) break;
      }
    }
    outlines.push_back(std::move(o));
  }
  if (outlines.empty()) return base::Error(fmt::format("{}: no outline has an xmlUrl", name));

  // The prefix gets at most 30 bytes, half the echo limit, with words joined by dots and then
  // upper-cased.
  std::string prefix = words(how.echoPrefix, '.', kMaxEchoNameBytes / 2);
  for (char& c : prefix) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  std::string out = fmt::format("# {} feeds from {}\nfeeds:\n", outlines.size(), base::oneLine(name));
  std::set<std::string> names;
  for (const Outline& o : outlines) {
    const std::string_view host = hostOf(o.url);
    std::string slug = words(o.title, '-', kMaxSlugBytes);
    if (slug.empty()) slug = words(host, '-', kMaxSlugBytes);
    if (slug.empty()) slug = "feed";
    std::string file = slug;
    // Repeated slugs get "-2", "-3" and so on: the titles "News", "News" and "News" give the files
    // news, news-2 and news-3.
    for (int n = 2; !names.insert(file).second; ++n) file = fmt::format("{}-{}", slug, n);

    // The room left for the tag after the prefix and its dot: the prefix "RSS" leaves 56 bytes, so
    // "Linux News" becomes "RSS.LINUX.NEWS".
    const std::size_t room = kMaxEchoNameBytes - (prefix.empty() ? 0 : prefix.size() + 1);
    std::string tag = words(o.title, '.', room);
    if (tag.empty()) tag = words(host, '.', room);
    if (tag.empty()) tag = "FEED";
    for (char& c : tag) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string echo = prefix.empty() ? tag : prefix + "." + tag;

    if (!o.title.empty()) out += "  # " + base::clipText(o.title, 200) + "\n";
    out += "  - url: " + yamlQuoted(o.url) + "\n";
    out += "    timestamp_file: " + yamlQuoted(base::joinPath(how.stateDir, file + ".ts")) + "\n";
    out += "    echo: " + yamlQuoted(echo) + "\n";
  }
  return out;
}

// At most kMaxOpmlBytes are read, and read and parse errors are returned as they are. The file
// path names the source in messages.
base::Result<std::string> importOpmlFile(const std::string& path, const OpmlImport& how) {
  auto body = base::readSmallFile(path, kMaxOpmlBytes);
  if (!body) return body.error();
  return feedsFromOpml(*body, path, how);
}

}  // namespace app
