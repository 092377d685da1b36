/*
 * Maps WHATWG encoding labels to encoding names and converts bytes in those encodings to UTF-8. It
 * also provides UTF-8 checks, a guess for undeclared documents, and Content-Type charset parsing.
 * toUtf8 decodes utf-8, x-user-defined and iso-8859-16 itself and sends each other supported name
 * through the ICU converter listed in kIcuNames. ICU output is streamed into UTF-8 via
 * ucnv_convertEx, with a callback that substitutes and counts bad input. Label lookup is a binary
 * search in the generated table of sorted lower-case labels, and each call opens and closes its
 * own converters.
 */
#include "app/xml/encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <memory>

#include "app/xml/generated/encoding_labels.h"
#include "base/utf8.h"

namespace xml {
namespace {

using detail::kEncodingLabelCount;
using detail::kEncodingLabels;

// Pairs a WHATWG encoding name with the ICU converter name opened for it.
struct IcuName {
  const char* whatwg;
  const char* icu;
};

// ICU converters for the WHATWG encodings (the rest are decoded here).
constexpr IcuName kIcuNames[] = {
    {"big5", "Big5-HKSCS"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "windows-949"},
    {"gb18030", "gb18030"},
    {"gbk", "gb18030"},  // the standard decodes gbk as gb18030
    {"hz-gb-2312", "HZ-GB-2312"},
    {"ibm866", "ibm-866"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "ISO-2022-KR"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"macintosh", "macintosh"},
    {"shift_jis", "windows-31j"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"windows-874", "windows-874"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
};

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The to-Unicode callback of a conversion: every malformed sequence and
// unmapped byte becomes one U+FFFD (some of ICU's converters would give
// U+001A for a single byte) and is counted in *context.
void substituteCounting(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode* err) {
  // Other callback reasons, such as reset or close notifications, return untouched; only decoding
  // faults are replaced.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  // context is the &count passed to ucnv_setToUCallBack, a std::size_t owned by toUtf8 that lives
  // for the whole conversion.
  ++*static_cast<std::size_t*>(const_cast<void*>(context));
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  // The error is cleared before writing, so ICU treats the fault as handled and carries on instead
  // of stopping.
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// One byte per code point: `table` gives bytes 0x80..0xFF (or a function).
template <typename F>
std::string singleByte(std::string_view bytes, F highByte) {
  std::string out;
  // The reservation assumes about half the bytes are high. Each high byte takes two or three UTF-8
  // bytes, so the string may still grow.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) out += char(c);
    else base::utf8::append(out, highByte(c));
  }
  return out;
}

}  // namespace

// Example: " Latin1\t" is trimmed to "Latin1", lowered to "latin1" and then looked up. Labels over
// 64 bytes are rejected before the copy is made.
std::optional<std::string_view> encodingForLabel(std::string_view label) {
  while (!label.empty() && isAsciiSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && isAsciiSpace(label.back())) label.remove_suffix(1);
  if (label.empty() || label.size() > 64) return std::nullopt;
  std::string lower(label);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // The comparison assumes the table is sorted byte-wise on lower-case labels, matching the
  // lowering done above.
  const auto* end = kEncodingLabels + kEncodingLabelCount;
  const auto* it = std::lower_bound(kEncodingLabels, end, lower,
                                    [](const detail::EncodingLabel& e, const std::string& l) {
                                      return std::string_view(e.label) < l;
                                    });
  if (it == end || lower != it->label) return std::nullopt;
  return std::string_view(it->name);
}

base::Result<std::string> toUtf8(std::string_view bytes, std::string_view name, std::size_t* replaced) {
  std::size_t ignored = 0;
  // count aliases either the caller's counter or a local, so later code writes through one name,
  // and the caller's value is reset to 0 first.
  std::size_t& count = replaced ? *replaced : ignored;
  count = 0;
  if (name == "utf-8") {
    // Valid input is copied unchanged with count 0; otherwise each invalid byte is counted and
    // replaced.
    if (validUtf8(bytes)) return std::string(bytes);
    count = invalidUtf8Units(bytes);
    return sanitizeUtf8(bytes);
  }
  if (name == "x-user-defined")
    return singleByte(bytes, [](unsigned char c) { return char32_t(0xF780 + c - 0x80); });
  if (name == "iso-8859-16")
    return singleByte(bytes, [](unsigned char c) {
      // Bytes 0x80..0x9F map to the same code points, while 0xA0..0xFF index the 96-entry
      // generated table.
      return c < 0xA0 ? char32_t(c) : char32_t(detail::kIso885916High[c - 0xA0]);
    });
  const char* icuName = nullptr;
  // Linear scan of the fixed list. Names absent from it, including the replacement family, get the
  // unsupported error.
  for (const IcuName& n : kIcuNames)
    if (name == n.whatwg) icuName = n.icu;
  if (!icuName) return base::Error("unsupported encoding " + std::string(name));
  UErrorCode status = U_ZERO_ERROR;
  // ucnv_close is the deleter, so each converter is closed on every return path.
  std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(icuName, &status), ucnv_close);
  if (U_FAILURE(status) || !conv) return base::Error("unsupported encoding " + std::string(name));
  // Installs the counting substitution callback; &count stays valid because conv is destroyed
  // before this function returns.
  ucnv_setToUCallBack(conv.get(), substituteCounting, &count, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return base::Error("cannot convert from " + std::string(name));
  status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> utf8(ucnv_open("UTF-8", &status), ucnv_close);
  if (U_FAILURE(status) || !utf8) return base::Error("unsupported encoding UTF-8");
  // Streamed through a small pivot buffer: no UTF-16 copy of the document.
  std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  const char* sourceLimit = source + bytes.size();
  UChar pivot[4096];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  bool first = true;
  for (;;) {
    status = U_ZERO_ERROR;
    // Converts source through the UTF-16 pivot into the UTF-8 target. first resets both converters
    // only on the first call, and flush is true because the whole input is present. After
    // U_BUFFER_OVERFLOW_ERROR the source pointer and pivot pointers are kept, so the next call
    // resumes where this one stopped.
    ucnv_convertEx(utf8.get(), conv.get(), &target, out.data() + out.size(), &source, sourceLimit, pivot,
                   &pivotSource, &pivotTarget, pivot + std::size(pivot), first, /*flush=*/true, &status);
    first = false;
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    // Resizing may move the buffer, so the write position is saved as an offset and rebuilt
    // afterwards.
    std::size_t used = std::size_t(target - out.data());
    out.resize(out.size() * 2);
    target = out.data() + used;
  }
  if (U_FAILURE(status)) return base::Error("cannot convert from " + std::string(name));
  // Drops the unused tail of the buffer.
  out.resize(std::size_t(target - out.data()));
  return out;
}

bool validUtf8(std::string_view s) { return base::utf8::valid(s); }

std::string sanitizeUtf8(std::string_view s) { return base::utf8::sanitize(s); }

// Example: text with three valid two-byte characters and one stray byte gives invalid 1 <
// multiByte 3, hence "utf-8". A tie such as 1 and 1, or text with no valid sequence, gives
// "windows-1252".
std::string_view undeclaredEncoding(std::string_view s) {
  if (validUtf8(s)) return "utf-8";
  std::size_t invalid = 0, multiByte = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    // decode runs only at non-ASCII bytes, and i then advances by the length it reports for the
    // sequence or the bad byte.
    const base::utf8::Rune r = base::utf8::decode(s, i);
    if (r.cp == base::utf8::kInvalid) ++invalid;
    else ++multiByte;
    i += static_cast<std::size_t>(r.len);
  }
  return invalid < multiByte ? "utf-8" : "windows-1252";
}

std::size_t invalidUtf8Units(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    // Unlike the loop above, ASCII bytes also go through decode here; only results marked invalid
    // are counted.
    const base::utf8::Rune r = base::utf8::decode(s, i);
    if (r.cp == base::utf8::kInvalid) ++n;
    i += static_cast<std::size_t>(r.len);
  }
  return n;
}

std::string contentTypeCharset(std::string_view v) {
  // media-type *( OWS ";" OWS parameter ), parameter = token "=" ( token / quoted-string )
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  // Everything before the first ';' is the media type and is skipped. Each loop round parses one
  // parameter and leaves semi at the next ';' or npos.
  std::size_t semi = v.find(';');
  while (semi != std::string_view::npos) {
    v.remove_prefix(semi + 1);
    std::size_t eq = v.find('=');
    // A parameter without '=' ends parsing with no charset, even when a charset parameter follows.
    if (eq == std::string_view::npos) return {};
    std::string_view name = trim(v.substr(0, eq));
    std::string_view rest = trim(v.substr(eq + 1));
    std::string value;
    // Inside a quoted string a backslash makes the next character literal, so charset="a\"b" gives
    // a"b. An unterminated quote takes the rest of the value.
    if (rest.starts_with('"')) {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i];
      }
      // Moves past the closing quote, or to the end when there is none.
      rest.remove_prefix(std::min(i + 1, rest.size()));
      semi = rest.find(';');
    } else {
      // When no ';' follows, npos makes substr take the rest and ends the loop after this
      // parameter.
      semi = rest.find(';');
      value = std::string(trim(rest.substr(0, semi)));
    }
    v = rest;
    // Only a name of exactly seven bytes can be "charset", matched ASCII case-insensitively. The
    // first charset parameter found is returned.
    if (name.size() == 7) {
      std::string lower(name);
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (lower == "charset") return value;
    }
  }
  return {};
}

}  // namespace xml
