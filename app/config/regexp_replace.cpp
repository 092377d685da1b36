/*
 * Builds the result of replacing each RE2 match with an expanded template. replaceAll searches
 * from a moving byte position and copies the text between matches; expand parses each $ reference
 * with nameLength and groupNumber and appends the captured group, looking names up in the
 * pattern's named groups.
 */
#include "app/config/regexp_replace.h"

#include <unicode/uchar.h>

#include <cctype>
#include <vector>

#include "base/utf8.h"

namespace app {

namespace {

// Non-ASCII code points count when ICU classes them as letters or decimal digits; an undecodable
// byte ends the name.
bool isNameChar(char32_t c) {
  if (c == '_' || (c < 0x80 && std::isalnum(static_cast<unsigned char>(c)))) return true;
  if (c < 0x80 || c == base::utf8::kInvalid) return false;
  int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_UPPERCASE_LETTER || t == U_LOWERCASE_LETTER || t == U_TITLECASE_LETTER ||
         t == U_MODIFIER_LETTER || t == U_OTHER_LETTER || t == U_DECIMAL_DIGIT_NUMBER;
}

// Length in bytes of the name starting at s[i].
std::size_t nameLength(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size()) {
    auto r = base::utf8::decode(s, j);
    if (!isNameChar(r.cp)) break;
    j += r.len;
  }
  return j - i;
}

// The group number a name stands for, or -1 for a named group.
int groupNumber(std::string_view name) {
  // Once nine digits are read, a further digit returns -1, so the result always fits in an int;
  // "1234567890" is treated as a name.
  long num = 0;
  for (char c : name) {
    if (c < '0' || c > '9' || num >= 100000000) return -1;
    num = num * 10 + (c - '0');
  }
  // "0" alone is group 0, the whole match, but "01" is a name.
  if (name.size() > 1 && name[0] == '0') return -1;
  return static_cast<int>(num);
}

void expand(std::string& out, const RE2& re, std::string_view tmpl, const re2::StringPiece* groups, int ngroups) {
  std::size_t i = 0;
  while (i < tmpl.size()) {
    std::size_t d = tmpl.find('$', i);
    if (d == std::string_view::npos) {
      out.append(tmpl.substr(i));
      return;
    }
    out.append(tmpl.substr(i, d - i));
    i = d + 1;
    if (i < tmpl.size() && tmpl[i] == '$') {
      out.push_back('$');
      ++i;
      continue;
    }
    std::string_view name;
    std::size_t next;
    if (i < tmpl.size() && tmpl[i] == '{') {
      std::size_t n = nameLength(tmpl, i + 1);
      // Without a name and a closing brace, the '$' is copied and scanning resumes at '{', so
      // "${x" stays literal.
      if (n == 0 || i + 1 + n >= tmpl.size() || tmpl[i + 1 + n] != '}') {
        out.push_back('$');
        continue;
      }
      name = tmpl.substr(i + 1, n);
      next = i + 1 + n + 1;
    } else {
      std::size_t n = nameLength(tmpl, i);
      if (n == 0) {
        out.push_back('$');
        continue;
      }
      name = tmpl.substr(i, n);
      next = i + n;
    }
    i = next;
    int g = groupNumber(name);
    if (g < 0) {
      const auto& names = re.NamedCapturingGroups();
      auto it = names.find(std::string(name));
      if (it == names.end()) continue;
      g = it->second;
    }
    // Uncaptured groups, and groups with null data because they took no part in the match, add
    // nothing.
    if (g < ngroups && groups[g].data() != nullptr) out.append(groups[g].data(), groups[g].size());
  }
}

}  // namespace

std::string replaceAll(const RE2& re, std::string_view text, std::string_view tmpl) {
  const int ngroups = 1 + re.NumberOfCapturingGroups();
  // Only capture what the template can refer to.
  const int nsub = tmpl.find('$') == std::string_view::npos ? 1 : ngroups;
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(nsub));
  if (text.data() == nullptr) text = std::string_view("", 0);
  const re2::StringPiece src(text.data(), text.size());
  std::string out;
  std::size_t lastMatchEnd = 0;
  std::size_t searchPos = 0;
  bool any = false;
  while (searchPos <= text.size()) {
    if (!re.Match(src, searchPos, text.size(), RE2::UNANCHORED, groups.data(), nsub)) break;
    if (!any) {
      out.reserve(text.size());
      any = true;
    }
    std::size_t a0 = static_cast<std::size_t>(groups[0].data() - text.data());
    std::size_t a1 = a0 + groups[0].size();
    out.append(text.substr(lastMatchEnd, a0 - lastMatchEnd));
    // An empty match where the previous match ended is skipped, except at offset 0: with x* on
    // "xa" and template T, the result is "TaT", not "TTaT".
    if (a1 > lastMatchEnd || a0 == 0) expand(out, re, tmpl, groups.data(), nsub);
    lastMatchEnd = a1;
    // The next search starts at the later of one whole UTF-8 character on and the match end, so a
    // multibyte character is never split; at the end of the text width is 0, and the +1 ends the
    // loop.
    std::size_t width = searchPos < text.size() ? static_cast<std::size_t>(base::utf8::decode(text, searchPos).len) : 0;
    if (searchPos + width > a1) searchPos += width;
    else if (searchPos + 1 > a1) searchPos += 1;
    else searchPos = a1;
  }
  if (!any) return std::string(text);
  out.append(text.substr(lastMatchEnd));
  return out;
}

}  // namespace app
