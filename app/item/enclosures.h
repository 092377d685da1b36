// The enclosure lines of the tidy layout: after an item's text, one line per
// file it carries (each url once, in the feed's order), with its type and
// size when the feed gives them:
//   Enclosure: https://cdn.example/ep12.mp3 (audio/mpeg, 24 MB)
// Sizes are in decimal units (1 KB is 1,000 bytes), whole from 10 of a unit
// up ("24 MB"), with one decimal below ("2.4 MB"); below 1 KB in bytes
// ("999 bytes").
//
// Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/feed/item.h"

namespace app {

// "24 MB", "2.4 MB", "1 byte".
std::string enclosureSize(std::int64_t bytes);

// Appends the lines to `text`, after an empty line when it has text.
void appendEnclosureLines(std::string& text, std::span<const feeds::Enclosure> enclosures);

}  // namespace app
