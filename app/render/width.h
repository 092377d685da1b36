// Display width of text in a fixed-width console, as the table drawer uses
// it to size and pad cells.
//
// The text is divided into grapheme clusters (UAX #29); each cluster counts
// as the width of its first character whose width is not 0. A character's
// width is 0 for C0 and C1 controls (and DEL), the soft hyphen, other format
// and separator controls (general categories Cc, Cf, Zl, Zp) and combining
// marks (Mn, Mc, Me); 2 for East Asian Wide and Fullwidth characters (UAX
// #11); 1 for all others. East Asian Ambiguous characters (among them the
// Cyrillic and Greek letters) count 1, or 2 when `ambiguousWide` is set.
// Invalid UTF-8 bytes count 1 each.
//
// The East Asian setting of the process is read once, on first use, from
// the environment variable QUORVANE_EA_AMBIGUOUS: "1" turns it on, any other
// non-empty value turns it off. When the variable is unset or empty the
// locale decides: the setting is on when the language of the first non-empty
// of LC_ALL, LC_CTYPE and LANG is Japanese, Chinese or Korean ("ja", "zh",
// "ko"), the languages whose console code pages (932, 936, 949, 950, 51932)
// draw ambiguous characters double wide.
//
// All functions are thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace render {

inline constexpr const char* kEastAsianEnv = "QUORVANE_EA_AMBIGUOUS";

// Width of one character (not of a cluster).
int runeWidth(char32_t c, bool ambiguousWide);

// Display width of s.
std::size_t displayWidth(std::string_view s, bool ambiguousWide);

// Display width of s with terminal colour escape sequences (ESC, '[', digits
// and semicolons, then 'm' or 'K') left out.
std::size_t visibleWidth(std::string_view s, bool ambiguousWide);

// The process-wide East Asian setting (see above), fixed on first use.
bool eastAsianAmbiguousWide();

// The rule behind eastAsianAmbiguousWide(), on given values (nullptr for an
// unset variable).
bool eastAsianFromEnvironment(const char* setting, const char* lcAll, const char* lcCtype,
                              const char* lang);

namespace detail {
// displayWidth with grapheme segmentation always done by ICU (the public
// function skips it when no character of s can join a cluster with another
// character of non-zero width). For tests.
std::size_t displayWidthSegmented(std::string_view s, bool ambiguousWide);
}  // namespace detail

}  // namespace render
