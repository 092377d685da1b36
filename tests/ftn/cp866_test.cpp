#include "ftn/charset.h"
#include "ftn/transliterate.h"
#include "ftn/cp866.h"

#include <gtest/gtest.h>

#include <random>

#include "base/utf8.h"

namespace ftn {
namespace {

// Reference converter: decode each character, then look its byte up by a
// linear search over the code page.
std::string referenceCp866(std::string_view s, std::size_t maxChars) {
  std::string out;
  for (std::size_t i = 0; i < s.size() && out.size() < maxChars;) {
    base::utf8::Rune r = base::utf8::decode(s, i);
    i += static_cast<std::size_t>(r.len);
    char b = 0x1A;
    if (r.cp != base::utf8::kInvalid) {
      for (int c = 0; c < 256; ++c) {
        if (cp866Rune(static_cast<unsigned char>(c)) == r.cp) {
          b = static_cast<char>(c);
          break;
        }
      }
    }
    out.push_back(b);
  }
  return out;
}

TEST(Cp866, PublishedMapping) {
  struct Case {
    const char* text;
    unsigned char byte;
  };
  const Case cases[] = {
      {"А", 0x80}, {"П", 0x8F}, {"Р", 0x90}, {"Я", 0x9F}, {"а", 0xA0}, {"п", 0xAF}, {"р", 0xE0},
      {"я", 0xEF}, {"Ё", 0xF0}, {"ё", 0xF1}, {"Є", 0xF2}, {"ў", 0xF7}, {"°", 0xF8}, {"∙", 0xF9},
      {"·", 0xFA}, {"√", 0xFB}, {"№", 0xFC}, {"¤", 0xFD}, {"■", 0xFE}, {"\u00A0", 0xFF},
      {"░", 0xB0}, {"│", 0xB3}, {"╬", 0xCE}, {"▀", 0xDF},
      // ASCII unchanged, control bytes included (ICU's ibm-866 moves 1A, 1C and 7F).
      {"\x00", 0x00}, {"\x1A", 0x1A}, {"\x1C", 0x1C}, {"\x7F", 0x7F}, {"A", 'A'},
  };
  for (const Case& c : cases) {
    std::string_view in(c.text, c.byte == 0 ? 1 : std::char_traits<char>::length(c.text));
    EXPECT_EQ(toCp866(in), std::string(1, static_cast<char>(c.byte))) << c.text;
  }
}

TEST(Cp866, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    base::utf8::append(utf8, cp866Rune(static_cast<unsigned char>(b)));
    EXPECT_EQ(toCp866(utf8), std::string(1, static_cast<char>(b))) << b;
    EXPECT_EQ(cp866Byte(cp866Rune(static_cast<unsigned char>(b))), static_cast<char>(b));
  }
}

TEST(Cp866, OneSubstituteByteEach) {
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"emoji", "a😀b", "a\x1A" "b"},
      {"chinese", "中文", "\x1A\x1A"},
      {"curly quotes", "“x”", "\x1Ax\x1A"},
      {"latin letters outside the page", "é ß", "\x1A \x1A"},
      {"lone continuation byte", "\x80", "\x1A"},
      {"invalid lead byte", "\xFF\xFE", "\x1A\x1A"},
      {"truncated two-byte sequence at the end", "я\xD0", "\xEF\x1A"},
      {"truncated three-byte sequence", "\xE2\x82x", "\x1A\x1Ax"},
      {"overlong encoding", "\xC0\xAF", "\x1A\x1A"},
      {"surrogate", "\xED\xA0\x80", "\x1A\x1A\x1A"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\x1A\x1A\x1A\x1A"},
  };
  for (const Case& c : cases) EXPECT_EQ(toCp866(c.in), c.want) << c.what;
}

// Converts `in` in output chunks of `cap` bytes with a limit of `limit`
// characters, as a caller filling a buffer piecewise does.
std::string chunked(std::string_view in, std::size_t limit, std::size_t cap, std::size_t* consumed) {
  std::string got;
  std::string_view rest = in;
  std::size_t chars = limit;
  std::string buf(cap, '\0');
  while (!rest.empty() && chars > 0) {
    std::size_t before = chars;
    std::size_t w = encodeCp866(rest, chars, buf.data(), cap);
    EXPECT_GT(w, 0u);
    EXPECT_EQ(before - chars, w);
    if (w == 0) break;
    got.append(buf, 0, w);
  }
  *consumed = in.size() - rest.size();
  return got;
}

TEST(Cp866, ChunkedAndLimitedLikeTheReference) {
  // Random mixes of ASCII runs, Cyrillic (with the letters just outside the
  // ranges that convert by an offset), box drawing, unmapped characters and
  // invalid bytes, long and short, converted in output chunks of many sizes
  // and with a character limit.
  const std::vector<std::string> pieces = {
      "hello world ", "Привет, мир! ", "абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
      "Ёё", "Ѐ", "Џ", "ѐ", "ѯ", "Ђ", "╔═╗", "😀", "中", "\xFF", "\xD0", "\xD0\xD0\x90", "\xD1\x7F", "\xE2\x82",
      "\x01PATH: 1/2", "0123456789abcdef", "\u00A0", " ", "я", "Я"};
  std::mt19937 rng(1234);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string in;
    int n = static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) in += pieces[rng() % pieces.size()];
    std::size_t limit = rng() % 2 ? in.size() : rng() % (in.size() + 1);
    std::size_t cap = rng() % 3 == 0 ? 1 + rng() % 17 : rng() % 2 ? 24 + rng() % 40 : 4096;
    std::size_t consumed = 0;
    std::string got = chunked(in, limit, cap, &consumed);
    ASSERT_EQ(got, referenceCp866(in, limit)) << "input " << iter << " cap " << cap;
    // The characters consumed are exactly those converted.
    EXPECT_EQ(base::utf8::count(std::string_view(in).substr(0, consumed)), got.size());
  }
}

TEST(Cp866, EveryTwoByteCharacterInLongText) {
  // Each character of U+0080..U+07FF at every position of a 16-byte block.
  for (char32_t cp = 0x80; cp < 0x800; ++cp) {
    std::string ch;
    base::utf8::append(ch, cp);
    for (int pad = 0; pad < 16; ++pad) {
      std::string in = std::string(static_cast<std::size_t>(pad), 'x') + ch + "яяяяяяяяя" + ch + "zz";
      std::size_t consumed = 0;
      ASSERT_EQ(chunked(in, in.size(), 4096, &consumed), referenceCp866(in, in.size()))
          << "U+" << std::hex << static_cast<unsigned>(cp) << " pad " << std::dec << pad;
    }
  }
}

// One sample text in every character set. Expected bytes from the published
// mappings (Python's codecs give the same).
TEST(Charset, EverySetConvertsASample) {
  const std::string sample = "Café Müller – Привет €5 ½";
  struct Case {
    Charmap map;
    std::string want;
  } const cases[] = {
      {Charmap::CP866, "Caf\x1A M\x1Aller \x1A \x8F\xE0\xA8\xA2\xA5\xE2 \x1A" "5 \x1A"},
      {Charmap::CP437, "Caf\x82 M\x81ller \x1A \x1A\x1A\x1A\x1A\x1A\x1A \x1A" "5 \xAB"},
      {Charmap::CP850, "Caf\x82 M\x81ller \x1A \x1A\x1A\x1A\x1A\x1A\x1A \x1A" "5 \xAB"},
      {Charmap::CP1251, "Caf\x1A M\x1Aller \x96 \xCF\xF0\xE8\xE2\xE5\xF2 \x88" "5 \x1A"},
      {Charmap::KOI8R, "Caf\x1A M\x1Aller \x1A \xF0\xD2\xC9\xD7\xC5\xD4 \x1A" "5 \x1A"},
      {Charmap::LATIN1, "Caf\xE9 M\xFCller \x1A \x1A\x1A\x1A\x1A\x1A\x1A \x1A" "5 \xBD"},
      {Charmap::UTF8, sample},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeAll({c.map, false}, sample), c.want) << charmapName(c.map);
    EXPECT_EQ(charmapByName(charmapName(c.map)), c.map);
  }
  // Invalid bytes: one substitute each; U+FFFD in UTF-8.
  EXPECT_EQ(encodeAll({Charmap::LATIN1, false}, "a\xFF\xC3"), "a\x1A\x1A");
  EXPECT_EQ(encodeAll({Charmap::UTF8, false}, "a\xFF\xC3"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Back to UTF-8, as a reader sees the message: every set's own characters
// come back as they went in, and each substitute byte shows as the mark.
TEST(Charset, DecodeShowsTheMessageAsRead) {
  const std::string sample = "Café Müller – Привет €5 ½";
  struct Case {
    Charmap map;
    std::string want;
  } const cases[] = {
      {Charmap::CP866, "Caf# M#ller # Привет #5 #"},
      {Charmap::CP437, "Café Müller # ###### #5 ½"},
      {Charmap::CP850, "Café Müller # ###### #5 ½"},
      {Charmap::CP1251, "Caf# M#ller – Привет €5 #"},
      {Charmap::KOI8R, "Caf# M#ller # Привет #5 #"},
      {Charmap::LATIN1, "Café Müller # ###### #5 ½"},
      {Charmap::UTF8, sample},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeAll(c.map, encodeAll({c.map, false}, sample), "#"), c.want) << charmapName(c.map);
  // A byte the set leaves undefined reads as U+FFFD; 1A is marked in UTF-8 too.
  EXPECT_EQ(decodeAll(Charmap::CP1251, "a\x98", "#"), "a\uFFFD");
  EXPECT_EQ(decodeAll(Charmap::UTF8, "a\x1A", "#"), "a#");
}

TEST(Charset, TransliterationBeforeSubstitution) {
  const std::string typographic = "“Quoted” ‘x’ — a–b… «c» • Æsop naïve straße €5 ™\u00A0x 中";
  struct Case {
    Charmap map;
    std::string want;
  } const cases[] = {
      // CP866 has neither accents nor typographic quotes; its own no-break
      // space (FF) stays.
      {Charmap::CP866, "\"Quoted\" 'x' - a-b... <<c>> * AEsop naive strasse EUR5 (TM)\xFFx \x1A"},
      // LATIN-1 keeps its own letters and guillemets; only what it lacks is
      // replaced.
      {Charmap::LATIN1, "\"Quoted\" 'x' - a-b... \xAB" "c\xBB * \xC6sop na\xEFve stra\xDF" "e EUR5 (TM)\xA0x \x1A"},
      // CP1251 holds the typographic quotes, dashes and the euro itself.
      {Charmap::CP1251, "\x93Quoted\x94 \x91x\x92 \x97 a\x96" "b\x85 \xAB" "c\xBB \x95 AEsop naive strasse \x88" "5 \x99\xA0x \x1A"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeAll({c.map, true}, typographic), c.want) << charmapName(c.map);
  // Without it, every missing character is one substitute byte.
  EXPECT_EQ(encodeAll({Charmap::CP866, false}, "“é”"), "\x1A\x1A\x1A");
}

TEST(Charset, BudgetEndsTheTextBeforeACharacterThatPassesIt) {
  // "Æ" becomes two bytes: with a budget of 4, "ab" + "AE" fits, "c" does not.
  const std::string plain = transliterated({Charmap::CP866, true}, "abÆcd");
  std::string_view in = plain;
  std::size_t budget = 4;
  char out[16];
  std::size_t n = encodeText({Charmap::CP866, true}, in, budget, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "abAE");
  EXPECT_EQ(budget, 0u);
  // A multi-byte UTF-8 character is never cut: 3 bytes left, "€" needs 3,
  // "😀" needs 4.
  in = "ab€😀";
  budget = 6;
  n = encodeText({Charmap::UTF8, false}, in, budget, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "ab€");
  EXPECT_EQ(budget, 0u);
  // Room for part of the text only: the rest waits for the next call.
  in = "€€";
  budget = 100;
  n = encodeText({Charmap::UTF8, false}, in, budget, out, 4);
  EXPECT_EQ(std::string(out, n), "€");
  EXPECT_EQ(in, "€");
}

// Byte 8D reads as a soft carriage return to some FTN software. With
// SoftCr::LatinH the letter there becomes its look-alike (CP866's En: H;
// the i grave of CP437 and CP850: i), in long text (the vectorised CP866
// path), with transliteration, and in pieces cut by the room and the
// budget; every other byte and set stays as without it.
TEST(Charset, SoftCrLatinH) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Новый НН così Ќ ";
  struct Case {
    Charmap map;
    char lookAlike;  // 0: the set keeps byte 8D
  } const cases[] = {{Charmap::CP866, 'H'},  {Charmap::CP437, 'i'}, {Charmap::CP850, 'i'},
                     {Charmap::CP1251, 0},   {Charmap::KOI8R, 0},   {Charmap::LATIN1, 0},
                     {Charmap::UTF8, 0}};
  for (const Case& c : cases) {
    for (bool translit : {false, true}) {
      SCOPED_TRACE(std::string(charmapName(c.map)) + (translit ? " transliterated" : ""));
      const std::string keep = encodeAll({c.map, translit}, text);
      std::string want = keep;
      if (c.lookAlike != 0) {
        EXPECT_NE(keep.find('\x8D'), std::string::npos);
        for (char& b : want)
          if (b == '\x8D') b = c.lookAlike;
      }
      const Encoding e{c.map, translit, SoftCr::LatinH};
      EXPECT_EQ(encodeAll(e, text), want);
      // In pieces: 7 bytes of room per call, a budget that ends mid-text.
      const std::string plain = transliterated(e, text);  // encodeText converts text as it is
      std::string_view in = plain;
      std::size_t budget = want.size() / 2;
      std::string got;
      char out[7];
      while (!in.empty() && budget > 0) got.append(out, encodeText(e, in, budget, out, sizeof out));
      EXPECT_EQ(got, want.substr(0, got.size()));
      EXPECT_GE(got.size() + 4, want.size() / 2);
    }
  }
}

}  // namespace
}  // namespace ftn
