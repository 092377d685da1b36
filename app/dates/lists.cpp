/*
 * Holds the notations of four date form lists and compiles each into a FormList the first time its
 * accessor is called, together with an index from a text's first byte to the forms that can start
 * with it. Every accessor sends its array through compile, which aborts on any notation that fails
 * to compile. firstReading then walks only the forms indexed under the text's first byte, skips
 * those whose length bounds exclude the text, and returns the index of the first one that reads
 * the whole text. A list's order is its priority: when two forms could read the same text, the
 * earlier one wins.
 */
#include "app/dates/lists.h"

#include <cstdio>
#include <cstdlib>

namespace dates {
namespace {

// The lenient reader's forms, in the order they are tried. Notation in
// form.h.
constexpr const char* kReaderForms[] = {
    "{DD} {Mmm} {YY} {H}:{mm} {ZZZ}",  // 1
    "{DD} {Mmm} {YY} {H}:{mm} {±hhmm}",  // 2
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}{Z±hh:mm}",  // 3
    "{Www} {Mmm} {_D} {H}:{mm}:{ss} {ZZZ} {YYYY}",  // 4
    "{Www} {Mmm} {DD} {H}:{mm}:{ss} {±hhmm} {YYYY}",  // 5
    "{Wwww}, {DD}-{Mmm}-{YY} {H}:{mm}:{ss} {ZZZ}",  // 6
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 7
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 8
    "{Www} {Mmm} {_D} {H}:{mm}:{ss} {YYYY}",  // 9
    "{Www}, {Mmmm} {D} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 10
    "{Www}, {Mmm} {D} {YYYY} {H}:{mm}:{ss} {-700}",  // 11, "-700" read as -07:00
    "{Www}, {Mmm} {D} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 12
    "{Www} {Mmm} {D} {H}:{mm} {YYYY}",  // 13
    "{Www} {Mmm} {DD}, {YYYY} {h}:{mm} {am}",  // 14
    "{Www} {Mmm} {DD} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 15
    "{Www} {Mmm} {DD} {YYYY} {H}:{mm}:{ss} GMT{±hhmm} ({ZZZ})",  // 16
    "{Wwww}, {Mmmm} {D}, {YYYY} {hh}:{mm} {AM}",  // 17
    "{Wwww}, {Mmmm} {D}, {YYYY}",  // 18
    "{Wwww}, {Mmmm} {DD}, {YYYY}",  // 19
    "{Wwww}, {D} {Mmmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 20
    "{Wwww}, {D} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 21
    "{Wwww}, {DD} {Mmmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 22
    "{Wwww}, {DD} {Mmmm} {YYYY} {H}:{mm}:{ss}",  // 23
    "{Www}, {D} {Mmmm} {YYYY}, {H}:{mm} {±hhmm}",  // 24
    "{Www}, {D} {Mmmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 25
    "{Www}, {D} {Mmmm} {YYYY}",  // 26
    "{Www}, {D} {Mmm} {YYYY} {h}:{mm}:{ss} {AM} {±hhmm}",  // 27
    "{Www}, {D} {Mmm} {YYYY} {H}:{m}:{s} {±hhmm} GMT",  // 28
    "{Www}, {D}, {Mmm} {YYYY} {H}:{m}",  // 29
    "{Www}, {D} {Mmm} {YYYY}, {H}:{mm} {±hhmm}",  // 30
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm} {±hhmm}",  // 31
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}:{ss} UT",  // 32
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm} {ZZZ}",  // 33
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}:{ss}{±hhmm}",  // 34
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 35
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}:{ss}",  // 36
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}",  // 37
    "{Www},{D} {Mmm} {YYYY}",  // 38
    "{Www}, {D} {Mmm} {YYYY}",  // 39
    "{Www}, {D} {Mmm} {YY} {H}:{mm}:{ss} {±hhmm}",  // 40
    "{Www}, {YYYY}-{MM}-{DD} {H}:{mm}",  // 41
    "{Www}, {DD} {Mmmm} {YYYY}",  // 42
    "{Www}, {DD} {Mmm} {YYYY} {H} {±hhmm}",  // 43
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm} {±hhmm}",  // 44
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} Z",  // 45
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} UT",  // 46
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}{±hh:mm}",  // 47
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ} {±hhmm}",  // 48
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} GMT{±hhmm}",  // 49
    "{Www},{DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 50
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 51
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hh:mm}",  // 52
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} -{±hhmm}",  // 53
    "{Www} {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 54
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hh}",  // 55
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} 00",  // 56
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss}",  // 57
    "{Www}, {DD} {Mmm} {YYYY} {H}:{m}:{s} Z",  // 58
    "{Www}, {DD} {Mmm} {YYYY}",  // 59
    "{Mmmm} {D}, {YYYY} {h}:{mm} {AM}",  // 60
    "{Mmmm} {D}, {YYYY}, {h}:{mm} {p.m.}",  // 61, "p.m." read as PM
    "{Mmmm} {D}, {YYYY} {H}:{mm}:{ss}",  // 62
    "{Mmmm} {D}, {YYYY} {hh}:{mm} {AM}",  // 63
    "{Mmmm} {D}, {YYYY}",  // 64
    "{Mmmm} {DD}, {YYYY} {H}:{mm}",  // 65
    "{Mmmm} {DD}, {YYYY} {hh}:{mm} {AM}",  // 66
    "{Mmmm} {DD}, {YYYY}",  // 67
    "{Mmm} {D}, {YYYY} {h}:{mm}:{ss} {AM}",  // 68
    "{Mmm} {D}, {YYYY}",  // 69
    "{Mmm} {DD} {YYYY} {hh}:{mm}:{ss}{AM}",  // 70
    "{Mmm} {DD}, {YYYY}",  // 71
    "6/{M}/{D} {H}:{mm}",  // 72
    "6-{M}-{D} {H}:{mm}",  // 73
    "{D} {Mmmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 74
    "{D} {Mmmm} {YYYY}",  // 75
    "{D} {Mmm} {YYYY} {H}:{mm}:{ss} Z",  // 76
    "{D} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 77
    "{D} {Mmm} {YYYY}",  // 78
    "{D}.{M}.{YYYY} {H}:{mm}:{ss}",  // 79
    "{D}/{M}/{YYYY}",  // 80
    "{D}-{M}-{YYYY}",  // 81
    "{YYYY} {Mmmm} {DD}",  // 82
    "{YYYY}-{M}-{D}T{H}:{mm}:{ss}Z",  // 83
    "{YYYY}-{M}-{D} {H}:{mm}:{ss}",  // 84
    "{YYYY}-{M}-{D}",  // 85
    "{YYYY}-{M}-{DD}T{H}:{mm}:{ss}Z",  // 86
    "{YYYY}-{MM}-{DD}T{H}:{mm}Z",  // 87
    "{YYYY}-{MM}-{DD}T{H}:{mm}{±hh:mm}",  // 88
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}Z",  // 89
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}{±hh:mm:ss}",  // 90
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}:{±hhmm}",  // 91
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}{±hhmm}",  // 92
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}{±hh:mm}",  // 93
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss} {±hhmm}",  // 94
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}:00",  // 95
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}",  // 96
    "{YYYY}-{MM}-{DD} at {H}:{mm}:{ss}",  // 97
    "{YYYY}-{MM}-{DD} {H}:{mm}:{ss}Z",  // 98
    "{YYYY}-{MM}-{DD} {H}:{mm}:{ss}{±hhmm}",  // 99
    "{YYYY}-{MM}-{DD} {H}:{mm}:{ss}{±hh:mm}",  // 100
    "{YYYY}-{MM}-{DD} {H}:{mm}:{ss} {±hhmm}",  // 101
    "{YYYY}-{MM}-{DD} {H}:{mm}",  // 102
    "{YYYY}-{MM}-{DD} 00:00:00{.f1} {H}:{mm}:{ss}{.f1} {±hhmm}",  // 103
    "{YYYY}/{MM}/{DD}",  // 104
    "{YYYY}-{MM}-{DD}",  // 105
    "{H}:{mm} {DD}.{MM}.{YYYY} {±hhmm}",  // 106
    "{M}/{D}/{YYYY} {h}:{mm}:{ss} {AM}",  // 107
    "{M}/{D}/{YYYY}",  // 108
    "{YY}/{M}/{D} {H}:{mm}",  // 109
    "{YY}-{M}-{D} {H}:{mm}",  // 110
    "{DD} {Wwww}, {Mmm} {YYYY} {H}:{mm}",  // 111
    "{DD} {Mmm} {YYYY} {H}:{mm}:{ss} UT",  // 112
    "{DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",  // 113
    "{DD} {Mmm} {YYYY} {H}:{mm}:{ss}",  // 114
    "{DD} {Mmm} {YYYY}",  // 115
    "{DD}.{MM}.{YYYY} {H}:{mm}:{ss}",  // 116
    "{DD}/{MM}/{YYYY} {H}:{mm}:{ss}",  // 117
    "{DD}.{MM}.{YYYY} {H}:{mm}",  // 118
    "{DD}/{MM}/{YYYY} - {H}:{mm}",  // 119
    "{DD}.{MM}.{YYYY} {±hhmm}",  // 120
    "{DD}/{MM}/{YYYY}",  // 121
    "{DD}-{MM}-{YYYY}",  // 122
    "{MM}/{DD}/{YYYY} {h}:{mm} {AM}",  // 123
    "{MM}/{DD}/{YYYY} - {H}:{mm}",  // 124
    "{MM}/{DD}/{YYYY}",  // 125
    "{MM}-{DD}-{YYYY}",  // 126
};
// The trailing numbers in these comments count from 1, but firstReading returns 0-based indexes,
// so a match of form 1 here comes back as 0. As with the other lists, the order is the order in
// which the forms are tried.
constexpr const char* kReaderZoneNameForms[] = {
    "{Www}, {Mmmm} {DD}, {YYYY}, {H}:{mm}:{ss} {ZZZ}",  // 1
    "{Www}, {Mmmm} {DD}, {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 2
    "{Www}, {Mmm} {D}, {YYYY} {H}:{mm} {ZZZ}",  // 3
    "{Www}, {Mmm} {D} {YYYY} {H}:{mm} {ZZZ}",  // 4
    "{Www}, {Mmm} {D}, {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 5
    "{Www} {Mmm} {D} {H}:{mm}:{ss} {YYYY} {ZZZ}",  // 6
    "{Www}, {Mmm} {DD},{YYYY} {H}:{mm}:{ss} {ZZZ}",  // 7
    "{Wwww}, {Mmmm} {D}, {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 8
    "{Wwww}, {D} {Mmmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 9
    "{Wwww}, {D} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 10
    "{Wwww}, {DD} {Mmmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 11
    "{Www}, {D} {Mmmm} {YYYY} {H}:{mm} {ZZZ}",  // 12
    "{Www}, {D} {Mmmm} {YYYY}, {H}:{mm}:{ss} {ZZZ}",  // 13
    "{Www}, {D} {Mmmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 14
    "{Www}, {D} {Mmm} {YYYY} {H}:{m}:{s} {ZZZ}",  // 15
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm} {ZZZ}",  // 16
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}:{ss}{ZZZ}",  // 17
    "{Www}, {D} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 18
    "{Www} {D} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 19
    "mon,{D} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 20
    "{Www}, {D} {Mmm} {H}:{mm}:{ss} {ZZZ}",  // 21
    "{Www}, {D} {Mmm} {YY} {H}:{mm}:{ss} {ZZZ}",  // 22
    "{Www},{DD} {Mmmm} {YYYY} {M}{m}:{mm}:{ss} {ZZZ}",  // 23
    "{Www}, {DD} {Mmm} {YYYY} {h}:{mm}:{ss} {AM} {ZZZ}",  // 24
    "{Www},{DD} {Mmm} {YYYY} {H}:{mm} {ZZZ}",  // 25
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm} {ZZZ}",  // 26
    "{Www}, {DD} {Mmm} {YYYY}, {H}:{mm}:{ss} {ZZZ}",  // 27
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss}{ZZZ}",  // 28
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 29
    "{Www} , {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 30
    "{Www}, {DD} {Mmm} {YY} {H}:{mm}:{ss} {ZZZ}",  // 31
    "{Mmmm} {D}, {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 32
    "{Mmmm} {DD}, {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 33
    "{Mmm} {D}, {YYYY} {h}:{mm}:{ss} {AM} {ZZZ}",  // 34
    "{Mmm} {D}, {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 35
    "{D} {Mmmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 36
    "{D} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 37
    "{YYYY}-{MM}-{DD} {H}:{mm}:{ss} {ZZZ}",  // 38
    "{M}/{D}/{YYYY} {h}:{mm}:{ss} {AM} {ZZZ}",  // 39
    "{M}/{D}/{YYYY} {H}:{mm}:{ss} {ZZZ}",  // 40
    "{DD} {Mmm} {YYYY} {H}:{mm} {ZZZ}",  // 41
    "{DD} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",  // 42
    "{DD}/{MM}/{YYYY} {H}:{mm} {ZZZ}",  // 43
    "{DD}-{MM}-{YYYY} {H}:{mm}:{ss} {ZZZ}",  // 44
    "{MM}/{DD}/{YYYY} {H}:{mm}:{ss} {ZZZ}",  // 45
};

// firstReading's index tells which of these standard shapes matched. Each abbreviation form comes
// right before its numeric-zone twin, so for any text that both could read, the abbreviation form
// is the one reported.
constexpr const char* kTimeParseList[] = {
    "{DD} {Mmm} {YY} {H}:{mm} {ZZZ}",                      // RFC 822
    "{DD} {Mmm} {YY} {H}:{mm} {±hhmm}",                    // RFC 822, numeric zone
    "{Wwww}, {DD}-{Mmm}-{YY} {H}:{mm}:{ss} {ZZZ}",         // RFC 850
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {ZZZ}",        // RFC 1123
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",      // RFC 1123, numeric zone
    "{YYYY}-{MM}-{DD}T{H}:{mm}:{ss}{Z±hh:mm}",             // RFC 3339
};

// A one-form list, so firstReading on it returns only 0 or -1.
constexpr const char* kRfc1123zList[] = {
    "{Www}, {DD} {Mmm} {YYYY} {H}:{mm}:{ss} {±hhmm}",
};

// N is deduced from the array, so reserve allocates the exact count once and no later push_back
// moves the compiled forms.
template <std::size_t N>
FormList compile(const char* const (&notations)[N]) {
  FormList list;
  list.forms.reserve(N);
  for (const char* notation : notations) {
    auto form = compileForm(notation);
    // A notation that does not compile makes this list unusable. The message is printed and the
    // program aborts, inside the first call of whichever accessor triggered the compile.
    if (!form) {
      std::fprintf(stderr, "%s\n", form.error().message().c_str());
      std::abort();
    }
    list.forms.push_back(std::move(*form));
  }
  // i runs upward, so each byFirst vector stays in list order. A form that is missing from a
  // byte's vector cannot read a text starting with that byte, so the first match among the indexed
  // forms is also the first match in the whole list.
  for (std::size_t i = 0; i < list.forms.size(); ++i)
    for (int b = 0; b < 256; ++b)
      if (list.forms[i].first[b]) list.byFirst[b].push_back(static_cast<std::uint16_t>(i));
  return list;
}

}  // namespace

const FormList& readerForms() {
  // The function-local static is built once, and C++ makes that first initialization thread-safe.
  // Later calls return the same object, which lives until the program ends.
  static const FormList list = compile(kReaderForms);
  return list;
}

const FormList& readerZoneNameForms() {
  static const FormList list = compile(kReaderZoneNameForms);
  return list;
}

const FormList& timeParseList() {
  static const FormList list = compile(kTimeParseList);
  return list;
}

const FormList& rfc1123zList() {
  static const FormList list = compile(kRfc1123zList);
  return list;
}

// Example of order deciding the result: in the reader forms, "Mon, 02 Jan 2006" is read by "{Www},
// {D} {Mmm} {YYYY}" (index 38), because {D} greedily takes both digits. The later "{Www}, {DD}
// {Mmm} {YYYY}" (index 58) is therefore never reached for that text.
int firstReading(const FormList& list, std::string_view text, Fields& fields) {
  if (text.empty()) return -1;
  // Looking up byFirst already does the first-byte test of Form::mayRead, so only the length test
  // is left to do here.
  for (std::uint16_t i : list.byFirst[static_cast<unsigned char>(text[0])]) {
    const Form& form = list.forms[i];
    // This cheap bound check avoids a full readForm call. A maxLen of kUnbounded lets every length
    // through on the upper side.
    if (text.size() < form.minLen || text.size() > form.maxLen) continue;
    // The first form that succeeds ends the search, and later forms are never tried even if they
    // would also read the text.
    if (readForm(form, text, fields)) return i;
  }
  return -1;
}

}  // namespace dates
