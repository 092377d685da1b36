// Shared pieces of the fault-injection tests: generated feed items, the log
// split into entries, what a run left in an inbound directory, and a toss of
// those packets by the real crashmail tosser.
//
// Nothing here asserts: each function reports what it found and the tests
// decide. Not thread-safe beyond what each call owns.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "../e2e/feedserver.h"

namespace qvtest {

// Returns once `srv` is accepting and serving requests. A FeedServer that is
// destroyed before its thread has started serving can hang in its
// destructor; fixtures that may skip or end early call this first.
void waitUntilServing(FeedServer& srv);

// `n` RSS items titled "Item <first+i>" with GUID "guid-<first+i>", one
// minute apart from Mon, 05 Jan 2026 00:00:00 +0000 on (in ascending order),
// each with an HTML description of about `bodyBytes` bytes.
std::vector<FeedItem> numberedItems(int n, std::size_t bodyBytes, int first = 0);

// The date of numbered item `i` as a timestamp file stores it, with its line
// feed: "Mon, 05 Jan 2026 00:01:00 +0000\n" for 1.
std::string numberedStamp(int i);

// The log split at line feeds. A line that starts with the log's
// "2024/03/01 07:05:09 " prefix gives an entry (the message after the
// prefix); any other line is a stray: a torn or interleaved write.
struct LogEntries {
  std::vector<std::string> messages;
  std::vector<std::string> strays;
};
LogEntries splitLog(const std::string& log);

// `s` with every character that is special in a regular expression escaped.
std::string escapeRegex(const std::string& s);

// The lines, each indented by two blanks and ended by a line feed (for
// failure messages).
std::string joinLines(const std::vector<std::string>& lines);

// The packets that a run left in `dir`. Every file under a final ".pkt" name
// is parsed; one that is not a whole packet (a parse error, or not ending in
// the terminator) is listed in `broken` as "<name>: <reason>".
struct Inbound {
  std::vector<std::string> packets;      // whole packets, by name
  std::vector<std::string> broken;       // partial or corrupt ones under a final name
  std::vector<std::string> temporaries;  // ".pk_" files left by a failed packet
  std::multiset<std::string> subjects;   // of every message of every whole packet
};
Inbound readInbound(const std::string& dir);

// Copies every ".pkt" of `dir` into a fresh crashmail set-up (its address
// 1:23/456, accepting echomail from 1:23/456.7) and tosses them.
struct TossReport {
  std::string error;                // the harness or crashmail could not run
  std::vector<std::string> rejects;  // ".bad" packets left in crashmail's inbound
  std::set<std::string> tossed;      // subjects stored in `area` (UTF-8)
  std::multiset<std::string> dupes;  // subjects stored in BAD (duplicates)
  std::string output;                // crashmail's output, for failure messages
};
TossReport tossCopies(const std::string& dir, const std::string& area);

}  // namespace qvtest
