/*
 * Turns items into seen-file identifiers. A GUID or link is kept as it is when storableAsIs
 * accepts it; otherwise it becomes "sha256:" and its SHA-256 in hex, computed with OpenSSL. An
 * item with neither is named by a hash of its title and description.
 */
#include "app/state/undated.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "base/utf8.h"

namespace app {

namespace {

constexpr std::string_view kHashPrefix = "sha256:";

// True when `id` can be a line of the seen file as it is.
bool storableAsIs(std::string_view id) {
  // Refusing texts that already begin with the prefix keeps a raw GUID from matching the hash
  // identifier of another text.
  if (id.size() > kMaxIdBytes || id.substr(0, kHashPrefix.size()) == kHashPrefix) return false;
  for (std::size_t i = 0; i < id.size();) {
    const base::utf8::Rune r = base::utf8::decode(id, i);
    const char32_t cp = r.cp;
    // Rejects invalid UTF-8, C0 controls (tab and line feed included, which would split the file's
    // fields), DEL, C1 controls and U+2028/U+2029.
    if (cp == base::utf8::kInvalid || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
      return false;
    i += static_cast<std::size_t>(r.len);
  }
  return true;
}

}  // namespace

std::string storableId(std::string_view text) { return storableAsIs(text) ? std::string(text) : sha256Id(text); }

std::string sha256Id(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(kHashPrefix);
  for (unsigned int i = 0; i < len; ++i) {
    // Each byte is written high nibble first, so a 32-byte digest becomes 64 hex digits.
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

std::string contentId(const feeds::Item& item) {
  std::string scratch;
  const std::string_view description = feeds::describe(item, scratch);
  std::string text;
  text.reserve(item.title.size() + 1 + description.size());
  // The NUL keeps title "ab" with description "c" apart from title "a" with description "bc".
  text.append(item.title).push_back('\0');
  text.append(description);
  return sha256Id(text);
}

std::string undatedId(const feeds::Item& item) {
  if (!item.guid.empty()) return storableId(item.guid);
  if (!item.link.empty()) return storableId(item.link);
  return contentId(item);
}

}  // namespace app
