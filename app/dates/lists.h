// The compiled lists of date forms used by the readers of dates.h, with a
// per-first-byte index so that a text only meets the forms that can start
// like it.
//
// The lists are compiled on first use (thread-safe) and never change; a form
// that does not compile is a programming error and aborts at that point.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/dates/form.h"

namespace dates {

struct FormList {
  std::vector<Form> forms;
  // For each first byte, the indexes of the forms that may start with it,
  // in list order.
  std::array<std::vector<std::uint16_t>, 256> byFirst;
};

// The lenient reader's forms, tried first, in order.
const FormList& readerForms();
// Its forms tried next: each ends in a zone abbreviation ({ZZZ}), which is
// looked up as a zone name in the time-zone database.
const FormList& readerZoneNameForms();
const FormList& timeParseList();     // the six forms of tryTimeParse
const FormList& rfc1123zList();      // the timestamp file's one form

// Index of the first form of `list` that reads the whole text, or -1; fills
// `fields` from it.
int firstReading(const FormList& list, std::string_view text, Fields& fields);

}  // namespace dates
