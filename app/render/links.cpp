/*
 * Compares link addresses with their scheme and one final slash removed, drops image texts that
 * only name a file, and wraps text in asterisks for emphasis. bare is the shared normaliser:
 * sameAddress compares a link's text with its href, and sameDocument also cuts the fragment to
 * compare an href with the item's link. emphasise encloses the text between the given byte ranges
 * and copies the ranges unchanged, noting where they land in out.
 */
#include "app/render/links.h"

#include <array>

#include "base/utf8.h"

#include <unicode/uchar.h>

namespace render {

namespace {

bool isAsciiAlpha(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// The address without its scheme ("http://", "mailto:") and one final '/'.
std::string_view bare(std::string_view a) {
  a = base::utf8::trimWhiteSpace(a);
  std::size_t k = 0;
  if (!a.empty() && isAsciiAlpha(a[0])) {
    k = 1;
    while (k < a.size() && (isAsciiAlpha(a[k]) || (a[k] >= '0' && a[k] <= '9') || a[k] == '+' ||
                            a[k] == '-' || a[k] == '.'))
      ++k;
    if (k < a.size() && a[k] == ':') {
      ++k;
      if (a.substr(k).starts_with("//")) k += 2;
      a.remove_prefix(k);
    }
  }
  if (a.ends_with('/')) a.remove_suffix(1);
  return a;
}

}  // namespace

bool sameAddress(std::string_view text, std::string_view href) {
  std::string_view t = bare(text);
  return !t.empty() && t == bare(href);
}

bool sameDocument(std::string_view href, std::string_view itemLink) {
  auto page = [](std::string_view a) {
    a = base::utf8::trimWhiteSpace(a);
    if (std::size_t h = a.find('#'); h != std::string_view::npos) a = a.substr(0, h);
    return bare(a);
  };
  std::string_view item = page(itemLink);
  return !item.empty() && item == page(href);
}

std::string_view imageText(std::string_view alt) {
  std::string_view t = base::utf8::trimWhiteSpace(alt);
  // A single word ending in an image file's extension names a file.
  static constexpr std::array<std::string_view, 12> kExtensions = {
      ".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".bmp", ".tif", ".tiff", ".avif", ".ico", ".heic"};
  bool word = true;
  for (std::size_t i = 0; i < t.size() && word;) {
    auto r = base::utf8::decode(t, i);
    word = !base::utf8::isWhiteSpace(r.cp);
    i += static_cast<std::size_t>(r.len);
  }
  if (word) {
    for (std::string_view ext : kExtensions) {
      // At least one byte must come before the extension, so ".png" alone is kept. ASCII case is
      // folded, so "Photo.JPG" returns empty.
      if (t.size() <= ext.size()) continue;
      std::string_view tail = t.substr(t.size() - ext.size());
      bool same = true;
      for (std::size_t i = 0; i < ext.size() && same; ++i) same = lower(tail[i]) == ext[i];
      if (same) return {};
    }
  }
  return t;
}

namespace {

bool hasWord(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto r = base::utf8::decode(s, i);
    i += static_cast<std::size_t>(r.len);
    if (r.cp != base::utf8::kInvalid && u_isalnum(static_cast<UChar32>(r.cp))) return true;
  }
  return false;
}

// Appends s with its words between asterisks, whitespace outside them.
// Returns whether it did.
bool enclose(std::string_view s, bool needWord, std::string& out) {
  std::string_view core = base::utf8::trimWhiteSpace(s);
  if (core.empty() || (needWord && !hasWord(core))) {
    out.append(s);
    return false;
  }
  const std::size_t lead = static_cast<std::size_t>(core.data() - s.data());
  out.append(s.substr(0, lead)).append("*").append(core).append("*").append(s.substr(lead + core.size()));
  return true;
}

}  // namespace

bool emphasise(std::string_view text, const Ranges& groups, std::string& out, Ranges* outGroups) {
  out.reserve(out.size() + text.size() + 2);
  if (groups.empty()) return enclose(text, false, out);
  bool any = false;
  std::size_t pos = 0;
  for (const auto& [from, to] : groups) {
    // A range that starts before the end of the previous kept one, or runs past the text, is
    // skipped.
    if (from < pos || to > text.size()) continue;
    // Text between groups is enclosed only if it holds a letter or digit, so a lone comma between
    // two groups stays bare.
    any = enclose(text.substr(pos, from - pos), true, out) || any;
    if (outGroups) outGroups->emplace_back(out.size(), out.size() + (to - from));
    out.append(text.substr(from, to - from));
    pos = to;
  }
  any = enclose(text.substr(pos), true, out) || any;
  return any;
}

}  // namespace render
