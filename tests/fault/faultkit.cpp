/*
 * Builds the inputs and reads back the outputs of the fault tests. It generates numbered feed
 * items with fixed, minute-apart dates, splits a log into stamped messages and stray lines, sorts
 * what an inbound directory holds into whole, broken and temporary packets, and tosses copies of
 * the packets through a fresh crashmail set-up per call.
 */
#include "faultkit.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "../e2e/pktread.h"
#include "../e2e/process.h"
#include "../support/crashmail.h"
#include "base/time.h"

namespace qvtest {

namespace {

// Mon, 05 Jan 2026 00:00:00 UTC.
constexpr std::int64_t kFirstItem = 1767571200;

// Item i is dated i minutes after kFirstItem; for example, i = 2 gives kFirstItem + 120.
base::Time numberedTime(int i) { return base::Time{kFirstItem + std::int64_t{i} * 60, 0, 0, ""}; }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void waitUntilServing(FeedServer& srv) {
  // Polls /_ready every 5 ms until a GET gets any response, with no limit on the number of tries.
  httplib::Client cli("127.0.0.1", srv.port());
  while (!cli.Get("/_ready")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<FeedItem> numberedItems(int n, std::size_t bodyBytes, int first) {
  static const std::string kWords =
      "The quick brown fox jumps over the lazy dog while the news of the day scroll by in plain words. ";
  std::vector<FeedItem> items;
  items.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const int i = first + k;
    std::string body = "<p>Item " + std::to_string(i) + ": ";
    while (body.size() + 4 < bodyBytes) body += kWords;
    body.resize(std::max(body.size(), bodyBytes) - 4);
    body += "</p>";
    items.push_back({"Item " + std::to_string(i), "http://news.example/" + std::to_string(i),
                     "guid-" + std::to_string(i), base::formatRfc1123Z(numberedTime(i)), body});
  }
  return items;
}

std::string numberedStamp(int i) { return base::formatRfc1123Z(numberedTime(i)) + "\n"; }

LogEntries splitLog(const std::string& log) {
  static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
  LogEntries out;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t nl = log.find('\n', start);
    if (nl == std::string::npos) nl = log.size();
    std::string line = log.substr(start, nl - start);
    start = nl + 1;
    // The stamp prefix "YYYY/MM/DD HH:MM:SS " is 20 bytes, hence substr(20). A trailing line feed
    // ends the loop without adding an empty stray, but an empty line in the middle counts as one.
    if (std::regex_search(line, stamp)) out.messages.push_back(line.substr(20));
    else out.strays.push_back(line);
  }
  return out;
}

std::string escapeRegex(const std::string& s) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // "$&" is the whole match, so each special character gets a backslash in front of it.
  return std::regex_replace(s, special, R"(\$&)");
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += "  " + l + "\n";
  return s;
}

Inbound readInbound(const std::string& dir) {
  Inbound in;
  for (const auto& name : listDir(dir)) {
    if (endsWith(name, ".pk_")) {
      in.temporaries.push_back(name);
      continue;
    }
    if (!endsWith(name, ".pkt")) continue;
    std::string err;
    Packet p = parsePacket(readAll(dir + "/" + name), &err);
    if (!err.empty()) {
      in.broken.push_back(name + ": " + err);
      continue;
    }
    // A packet that parses without error but has no terminator still counts as broken.
    if (!p.terminated) {
      in.broken.push_back(name + ": no terminator");
      continue;
    }
    in.packets.push_back(name);
    for (const auto& m : p.messages) in.subjects.insert(m.subj);
  }
  return in;
}

TossReport tossCopies(const std::string& dir, const std::string& area) {
  TossReport rep;
  auto cm = Crashmail::Create({.aka = "1:23/456", .nodes = {{"1:23/456.7", ""}}});
  if (!cm) {
    rep.error = cm.error().message();
    return rep;
  }
  for (const auto& name : listDir(dir)) {
    if (!endsWith(name, ".pkt")) continue;
    std::ofstream((*cm)->inbound() + "/" + name, std::ios::binary) << readAll(dir + "/" + name);
  }
  // `tossed` is a set, so repeated subjects collapse, while `dupes` keeps counts. A failed read of
  // BAD leaves the report untouched.
  auto toss = (*cm)->Toss();
  if (!toss) {
    rep.error = toss.error().message();
    return rep;
  }
  rep.output = toss->output;
  for (const auto& n : (*cm)->InboundFiles())
    if (endsWith(n, ".bad")) rep.rejects.push_back(n);
  if (auto msgs = (*cm)->ReadArea(area)) {
    for (const auto& m : *msgs) rep.tossed.insert(cp866ToUtf8(m.subject()));
  } else {
    rep.error = msgs.error().message();
  }
  if (auto bad = (*cm)->ReadArea("BAD")) {
    for (const auto& m : *bad) rep.dupes.insert(cp866ToUtf8(m.subject()));
  }
  return rep;
}

}  // namespace qvtest
