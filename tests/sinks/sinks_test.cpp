#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "../e2e/pktread.h"
#include "../e2e/process.h"
#include "app/sinks/digest_entry.h"
#include "app/sinks/sinks.h"
#include "ftn/cp866.h"
#include "tests/support/crashmail.h"

namespace {

using qvtest::TempDir;

app::article makeArticle(std::string subj, std::string text, std::string url, std::string guid = "g") {
  app::article a;
  a.datetime = base::fromCivil(2024, 3, 1, 7, 5, 9, 0, 0, "UTC");
  a.subj = std::move(subj);
  a.text = std::move(text);
  a.url = std::move(url);
  a.GUID = std::move(guid);
  return a;
}

TEST(FileSink, EntriesAreAppended) {
  TempDir d;
  const std::string path = d / "digest.txt";
  d.write("digest.txt", "old\n");
  auto sink = app::newFileSink(path);
  EXPECT_EQ(sink->String(), "file " + path);
  ASSERT_TRUE(sink->Write(makeArticle("Title", "Body\n", "http://x/1")));
  ASSERT_TRUE(sink->Write(makeArticle("Only subject", "", "")));
  ASSERT_TRUE(sink->Close());
  ASSERT_TRUE(sink->Close());  // a second close does nothing
  EXPECT_EQ(qvtest::readAll(path),
            "old\n"
            "========================================\nDate: 2024-03-01 07:05:09 +0000 UTC\nSubj: Title\n\n"
            "Body\n\n\nhttp://x/1\n"
            "========================================\nDate: 2024-03-01 07:05:09 +0000 UTC\nSubj: Only subject\n\n"
            "Only subject\n\n\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
}

TEST(FileSink, OnlyRegularFilesTakeEntries) {
  TempDir d;
  // A FIFO (never waited on), a directory and a device are refused.
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((d / "dir").c_str(), 0755), 0);
  for (const std::string& path : {d / "fifo", d / "dir", std::string("/dev/null")}) {
    auto sink = app::newFileSink(path);
    auto st = sink->Write(makeArticle("a", "b", "c"));
    ASSERT_FALSE(st) << path;
    EXPECT_EQ(st.error().message(), "error opening output file \"" + path + "\": open " + path + ": not a regular file");
    EXPECT_TRUE(sink->Close());
  }
  // A symbolic link to a regular file is written through and stays a link.
  d.write("real.txt", "old\n");
  ASSERT_EQ(symlink("real.txt", (d / "link.txt").c_str()), 0);
  auto sink = app::newFileSink(d / "link.txt");
  ASSERT_TRUE(sink->Write(makeArticle("Title", "Body", "u")));
  ASSERT_TRUE(sink->Close());
  EXPECT_EQ(qvtest::readAll(d / "real.txt").rfind("old\n=====", 0), 0u);
  struct stat st {};
  ASSERT_EQ(lstat((d / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A title holding line feeds cannot forge entries: the subject is one line
// on the Subj line and where it stands in for an empty body.
TEST(FileSink, SubjectIsOneLine) {
  TempDir d;
  auto sink = app::newFileSink(d / "digest.txt");
  const std::string forged = "Real\n========================================\nDate: 2000-01-01\r\nSubj:\tFake";
  ASSERT_TRUE(sink->Write(makeArticle(forged, "Body", "http://x/1")));
  ASSERT_TRUE(sink->Write(makeArticle(forged + "\xc2\x85!", "", "http://x/2")));
  ASSERT_TRUE(sink->Close());
  const std::string flat = "Real ======================================== Date: 2000-01-01  Subj: Fake";
  EXPECT_EQ(qvtest::readAll(d / "digest.txt"),
            "========================================\nDate: 2024-03-01 07:05:09 +0000 UTC\nSubj: " + flat +
                "\n\nBody\n\nhttp://x/1\n"
                "========================================\nDate: 2024-03-01 07:05:09 +0000 UTC\nSubj: " + flat +
                " !\n\n" + flat + " !\n\nhttp://x/2\n");
}

TEST(FileSink, NothingWrittenCreatesNoFile) {
  TempDir d;
  auto sink = app::newFileSink(d / "digest.txt");
  ASSERT_TRUE(sink->Close());
  EXPECT_FALSE(qvtest::exists(d / "digest.txt"));
}

TEST(FileSink, OpenFailureNamesTheFile) {
  TempDir d;
  auto sink = app::newFileSink(d / "no/digest.txt");
  auto st = sink->Write(makeArticle("a", "b", "c"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "error opening output file \"" + d / "no/digest.txt" + "\": open " +
                                      d / "no/digest.txt" + ": No such file or directory");
  ASSERT_NE(st.error().cause(), nullptr);
  EXPECT_TRUE(sink->Close());
}

class PktSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg.FromName = "RSS Robot";
    cfg.ToName = "All";
    cfg.Tearline = "quorvane";
    cfg.Origin = "RSS Robot";
    cfg.InboundDir = dir.path();
    cfg.FromAddr = "1:23/456.7";
    cfg.ToAddr = "1:23/456";
    feed.Url = "http://127.0.0.1/feed";
    feed.TimestampFile = dir / "feed.ts";
    feed.Echo = "news.test";
  }

  // The packet sink of `feed` under `cfg`, both as validation leaves them
  // (each feed's fields falling back on the top-level ones).
  std::unique_ptr<app::articleSink> newSink() {
    cfg.Feeds = {feed};
    EXPECT_TRUE(cfg.validate());
    return app::newPktSink(cfg, cfg.Feeds.front());
  }

  std::vector<qvtest::Packet> packets() {
    std::vector<qvtest::Packet> out;
    for (const auto& name : qvtest::listDir(dir.path())) {
      EXPECT_EQ(name.size(), 12u) << name;
      EXPECT_EQ(name.substr(8), ".pkt") << name;
      std::string err;
      out.push_back(qvtest::parsePacket(qvtest::readAll(dir / name), &err));
      EXPECT_EQ(err, "") << name;
    }
    return out;
  }

  TempDir dir;
  app::config cfg;
  app::configFeed feed;
};

TEST_F(PktSinkTest, SplitsByTheLimit) {
  cfg.PktMaxMessages = 5;
  feed.PktMaxMessages = 3;  // the feed's value wins when above 0
  auto sink = newSink();
  EXPECT_EQ(sink->String(), "pkt");
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(sink->Write(makeArticle("s" + std::to_string(i), "t", "u")));
    if (i % 3 != 2) EXPECT_EQ(sink->String().rfind("pkt file " + dir.path() + "/", 0), 0u) << sink->String();
    else EXPECT_EQ(sink->String(), "pkt");
  }
  ASSERT_TRUE(sink->Close());
  std::vector<std::size_t> sizes;
  for (const auto& p : packets()) sizes.push_back(p.messages.size());
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 3, 3}));
}

// The progress the run stores by: the messages of finished packets count as
// settled, the one being written does not; packets rise in name order.
TEST_F(PktSinkTest, SettledCountsTheMessagesOfFinishedPackets) {
  feed.PktMaxMessages = 3;
  auto sink = newSink();
  EXPECT_TRUE(sink->SettlesByItself());
  std::vector<std::int64_t> settled;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(sink->Write(makeArticle("s" + std::to_string(i), "t", "u")));
    ASSERT_TRUE(sink->Sync());  // an open packet stays open
    settled.push_back(sink->Settled());
  }
  EXPECT_EQ(settled, (std::vector<std::int64_t>{0, 0, 3, 3, 3, 6, 6}));
  ASSERT_TRUE(sink->Close());
  EXPECT_EQ(sink->Settled(), 7);
  std::vector<std::string> subjects;
  for (const auto& p : packets())
    for (const auto& m : p.messages) subjects.push_back(m.subj);
  EXPECT_EQ(subjects, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5", "s6"}));

  feed.PktMaxMessages = 0;
  EXPECT_FALSE(newSink()->SettlesByItself());  // one packet per run: finished at its end
}

TEST(FileSink, SettledAfterASync) {
  TempDir d;
  auto sink = app::newFileSink(d / "digest.txt");
  EXPECT_FALSE(sink->SettlesByItself());
  ASSERT_TRUE(sink->Sync());  // nothing written, nothing to sync
  EXPECT_EQ(sink->Settled(), 0);
  ASSERT_TRUE(sink->Write(makeArticle("a", "b", "c")));
  ASSERT_TRUE(sink->Write(makeArticle("a", "b", "c")));
  EXPECT_EQ(sink->Settled(), 0);
  ASSERT_TRUE(sink->Sync());
  EXPECT_EQ(sink->Settled(), 2);
  ASSERT_TRUE(sink->Write(makeArticle("a", "b", "c")));
  ASSERT_TRUE(sink->Close());  // synced too
  EXPECT_EQ(sink->Settled(), 3);
}

// Entries are gathered and written in large pieces: at every sync the file
// holds exactly the entries taken so far, whole, and the room reserved ahead
// of them is given back when the sink closes.
TEST(FileSink, GatheredEntriesAreWholeAtEverySync) {
  TempDir d;
  const std::string path = d / "digest.txt";
  d.write("digest.txt", "old\n");
  auto sink = app::newFileSink(path);
  std::string want = "old\n";
  const std::string body(1500, 'x');
  for (int i = 1; i <= 300; ++i) {
    const app::article a = makeArticle("T" + std::to_string(i), body, "http://x/" + std::to_string(i));
    ASSERT_TRUE(sink->Write(a));
    app::appendDigestEntry(want, a);
    if (i % 100 == 0 || i == 7) {
      ASSERT_TRUE(sink->Sync());
      EXPECT_EQ(sink->Settled(), i);
      EXPECT_EQ(qvtest::readAll(path), want) << "after " << i;
    }
  }
  ASSERT_TRUE(sink->Write(makeArticle("Last", "", "")));
  app::appendDigestEntry(want, makeArticle("Last", "", ""));
  ASSERT_TRUE(sink->Close());
  EXPECT_EQ(sink->Settled(), 301);
  EXPECT_EQ(qvtest::readAll(path), want);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, st.st_size + (64 << 10)) << "room reserved ahead was not given back";
}

TEST_F(PktSinkTest, LimitOneAndNoLimit) {
  feed.PktMaxMessages = 0;
  cfg.PktMaxMessages = 1;
  {
    auto sink = newSink();
    ASSERT_TRUE(sink->Write(makeArticle("a", "t", "u")));
    EXPECT_EQ(sink->String(), "pkt");
    EXPECT_EQ(packets().size(), 1u);
    ASSERT_TRUE(sink->Close());
  }
  cfg.PktMaxMessages = -1;
  auto sink = newSink();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(sink->Write(makeArticle("a", "t", "u")));
  ASSERT_TRUE(sink->Close());
  EXPECT_EQ(packets().size(), 2u);
}

TEST_F(PktSinkTest, MessageComposition) {
  feed.FromName = "Feed Robot";
  feed.FromAddr = "2:5020/1";
  feed.Origin = "Feed origin";
  auto sink = newSink();
  ASSERT_TRUE(sink->Write(makeArticle("Hello", "a\nb\n", "http://x/1")));
  ASSERT_TRUE(sink->Close());
  auto ps = packets();
  ASSERT_EQ(ps.size(), 1u);
  const auto& p = ps[0];
  // The packet header keeps the top-level addresses.
  EXPECT_EQ(p.origNet, 0xFFFF);
  EXPECT_EQ(p.auxNet, 23);
  EXPECT_EQ(p.origPoint, 7);
  ASSERT_EQ(p.messages.size(), 1u);
  const auto& m = p.messages[0];
  EXPECT_EQ(m.from, "Feed Robot");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.subj, "Hello");
  EXPECT_EQ(m.area, "NEWS.TEST");
  EXPECT_EQ(m.origNet, 5020);
  EXPECT_EQ(m.origNode, 1);
  EXPECT_EQ(m.date, "01 Mar 24  07:05:09");
  std::vector<std::string> want = {"a", "b", "", "", "http://x/1", "", "--- quorvane", " * Origin: Feed origin (2:5020/1)",
                                   "SEEN-BY: 5020/1", "\x01PATH: 5020/1"};
  EXPECT_EQ(m.lines, want);
  std::vector<std::string> kludges = m.kludges;
  std::sort(kludges.begin(), kludges.end());
  ASSERT_EQ(kludges.size(), 4u);
  EXPECT_EQ(kludges[0], "CHRS: CP866 2");
  EXPECT_EQ(kludges[1].substr(0, 16), "MSGID: 2:5020/1 ");
  EXPECT_EQ(kludges[1].size(), 24u);
  EXPECT_EQ(kludges[2], "PID: quorvane v0.3");
  EXPECT_EQ(kludges[3], "TZUTC: 0000");
}

TEST_F(PktSinkTest, FeedCharacterSet) {
  feed.Charset = "LATIN-1";
  feed.Transliterate = true;
  auto sink = newSink();
  ASSERT_TRUE(sink->Write(makeArticle("Café “Müller”", "Grüße – 5 €", "u")));
  ASSERT_TRUE(sink->Close());
  auto ps = packets();
  ASSERT_EQ(ps.size(), 1u);
  const auto& m = ps[0].messages.at(0);
  // The reader decodes as CP866: compare the bytes.
  EXPECT_EQ(ftn::toCp866(m.subj), "Caf\xE9 \"M\xFCller\"");
  EXPECT_NE(m.rawText.find("\rGr\xFC\xDF" "e - 5 EUR\r"), std::string::npos);
  EXPECT_THAT(m.kludges, ::testing::Contains("CHRS: LATIN-1 2"));
}

TEST_F(PktSinkTest, FeedTextCannotForgeStructure) {
  auto sink = newSink();
  std::string text = std::string("x\0y", 3) + "\n\x01MSGID: 1:1/1 deadbeef\nSEEN-BY: 1/1\na\rSEEN-BY: 2/2";
  ASSERT_TRUE(sink->Write(makeArticle(std::string("S\0\x01", 3), text, "u")));
  ASSERT_TRUE(sink->Close());
  auto ps = packets();
  ASSERT_EQ(ps.size(), 1u);
  const auto& m = ps[0].messages.at(0);
  EXPECT_EQ(m.subj, "S  ");
  EXPECT_EQ(m.lines.at(0), "x y");
  EXPECT_EQ(m.lines.at(1), " MSGID: 1:1/1 deadbeef");
  EXPECT_EQ(m.lines.at(2), " SEEN-BY: 1/1");
  EXPECT_EQ(m.lines.at(3), "a");  // the CR splits the stored line
  EXPECT_EQ(m.lines.at(4), " SEEN-BY: 2/2");
}

// A rendered heading is underlined with hyphens; a reader that ends the
// text at the first line beginning with "---" (or moves the tearline before
// an origin line) would lose the rest of the article. Such lines of the
// article get a leading blank, so the tearline and origin line stay the
// message's own, at its end.
TEST_F(PktSinkTest, ArticleLinesCannotPassForTearlineOrOrigin) {
  auto sink = newSink();
  const std::string text = "Heading\n-------\nbody\n * Origin: fake (1:1/1)\n---\nx\r--- y\r * Origin: z\nend";
  ASSERT_TRUE(sink->Write(makeArticle("S", text, "http://x/1")));
  ASSERT_TRUE(sink->Write(makeArticle("--- subject", "", "---")));
  ASSERT_TRUE(sink->Close());
  auto ps = packets();
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].messages.size(), 2u);
  const std::vector<std::string> tail = {"", "--- quorvane", " * Origin: RSS Robot (1:23/456.7)", "SEEN-BY: 23/456",
                                         "\x01PATH: 23/456"};
  std::vector<std::string> want = {"Heading", " -------", "body", "  * Origin: fake (1:1/1)", " ---", "x", " --- y",
                                   "  * Origin: z", "end", "", "http://x/1"};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(ps[0].messages[0].lines, want);
  want = {" --- subject", "", " ---"};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(ps[0].messages[1].lines, want);
  EXPECT_EQ(ps[0].messages[1].subj, "--- subject");  // the subject field is no body line
  // On the bytes: one tearline per message, right before its origin line.
  for (const auto& m : ps[0].messages) {
    const std::string& raw = m.rawText;
    EXPECT_EQ(raw.find("\r---"), raw.find("\r--- quorvane\r * Origin: RSS Robot (1:23/456.7)\rSEEN-BY: "));
    EXPECT_EQ(raw.find("\r * Origin:"), raw.rfind("\r * Origin:"));
  }
}

TEST_F(PktSinkTest, SubjectIsOneLine) {
  auto sink = newSink();
  ASSERT_TRUE(sink->Write(makeArticle("A\rB\nC\tD\x7f" "E", "", "u")));
  ASSERT_TRUE(sink->Close());
  auto ps = packets();
  ASSERT_EQ(ps.size(), 1u);
  const auto& m = ps[0].messages.at(0);
  EXPECT_EQ(m.subj, "A B C D E");
  EXPECT_EQ(m.lines.at(0), "A B C D E");
}

// An item is identified alike each time it is written, so that a tosser's
// duplicate check catches a copy: by its GUID, else its own link (not the
// shortened one), else its title, each with its date; an undated item by its
// identifier.
TEST_F(PktSinkTest, TheSameItemGetsTheSameMsgid) {
  auto msgidOf = [&](const app::article& a) {
    for (const auto& name : qvtest::listDir(dir.path())) std::remove((dir / name).c_str());
    auto sink = newSink();
    EXPECT_TRUE(sink->Write(a));
    EXPECT_TRUE(sink->Close());
    const auto ps = packets();
    for (const auto& k : ps.at(0).messages.at(0).kludges)
      if (k.rfind("MSGID: ", 0) == 0) return k;
    return std::string();
  };
  auto item = [](std::string guid, std::string link, std::string subj, int second) {
    app::article a = makeArticle(std::move(subj), "t", "https://short/" + std::to_string(second), std::move(guid));
    a.link = std::move(link);
    a.datetime = base::fromCivil(2024, 3, 1, 7, 5, second, 0, 0, "UTC");
    return a;
  };
  const std::string withLink = msgidOf(item("", "http://x/1", "Title", 9));
  EXPECT_EQ(withLink.substr(0, 18), "MSGID: 1:23/456.7 ");
  EXPECT_EQ(msgidOf(item("", "http://x/1", "Title", 9)), withLink);
  app::article shortenedElsewhere = item("", "http://x/1", "Other title", 9);
  shortenedElsewhere.url = "http://x/1";
  EXPECT_EQ(msgidOf(shortenedElsewhere), withLink);
  EXPECT_NE(msgidOf(item("", "http://x/1", "Title", 10)), withLink);
  EXPECT_NE(msgidOf(item("", "http://x/2", "Title", 9)), withLink);

  const std::string byTitle = msgidOf(item("", "", "Title", 9));
  EXPECT_EQ(msgidOf(item("", "", "Title", 9)), byTitle);
  EXPECT_NE(msgidOf(item("", "", "Other", 9)), byTitle);

  const std::string byGuid = msgidOf(item("g1", "http://x/1", "Title", 9));
  EXPECT_EQ(msgidOf(item("g1", "http://x/2", "Other", 9)), byGuid);
  EXPECT_NE(byGuid, withLink);

  // An undated item is dated with the run's start: its identifier alone
  // makes its MSGID, whatever the run.
  auto undated = [&](std::string id, int second) {
    app::article a = item("g1", "http://x/1", "Title", second);
    a.undatedId = std::move(id);
    return a;
  };
  const std::string byId = msgidOf(undated("g1", 9));
  EXPECT_EQ(msgidOf(undated("g1", 10)), byId);
  EXPECT_NE(msgidOf(undated("g2", 9)), byId);
  EXPECT_NE(byId, byGuid);
}

// A sink dropped with a packet still open (a run that failed on a way that
// skipped Close) leaves no unfinished file behind.
TEST_F(PktSinkTest, UnfinishedPacketIsNotLeftBehind) {
  auto sink = newSink();
  ASSERT_TRUE(sink->Write(makeArticle("a", "b", "c")));
  ASSERT_EQ(qvtest::listDir(dir.path()).size(), 1u);
  sink.reset();
  EXPECT_EQ(qvtest::listDir(dir.path()), std::vector<std::string>{});
}

TEST_F(PktSinkTest, CreationFailure) {
  auto sink = newSink();
  cfg.InboundDir = dir / "gone";
  auto st = sink->Write(makeArticle("a", "b", "c"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message().rfind("error opening output pkt file: ", 0), 0u) << st.error().message();
  EXPECT_EQ(sink->String(), "pkt");
  EXPECT_TRUE(sink->Close());
}

// Lines that a gateway to news articles takes for control information. A
// first line that looks like a mail header ("Word: text", "From ...") would
// become the article's headers, letting a feed set "Control:" or
// "Approved:"; a line beginning "AREA:" (any case) or "SEEN-BY" would be
// dropped, a second AREA line adding an area. Each such line gets a leading
// blank; any other line, and a header-like line that is not the first,
// stays as written.
struct GuardCase {
  std::string subj, text;
  std::vector<std::string> lines;  // the body lines before the empty line and the link
};

const std::vector<GuardCase>& guardCases() {
  static const std::vector<GuardCase> cases = {
      {"CNN: Storm hits the coast", "", {" CNN: Storm hits the coast"}},
      {"S", "Control: cancel <123@example.com>\nbody", {" Control: cancel <123@example.com>", "body"}},
      {"S", "Approved:yes\nbody", {" Approved:yes", "body"}},
      {"S", "From someone@example.com Mon Mar  4\nbody", {" From someone@example.com Mon Mar  4", "body"}},
      {"S", "Normal first line\nKey: value\nFrom me", {"Normal first line", "Key: value", "From me"}},
      {"S", "Word : blank before the colon\nx", {"Word : blank before the colon", "x"}},
      {"S", "Fromage: cheese", {" Fromage: cheese"}},
      {"S", "\nControl: cancel", {"", "Control: cancel"}},
      {"S", "Text\nAREA:FAKE.ECHO\narea:fake\nArEa:x\nSEEN-BY 1/1\nSEEN-BY: 2/2\nAREA is fine",
       {"Text", " AREA:FAKE.ECHO", " area:fake", " ArEa:x", " SEEN-BY 1/1", " SEEN-BY: 2/2", "AREA is fine"}},
      {"S", "x\rAREA:Y\rseen-by 3/3", {"x", " AREA:Y", "seen-by 3/3"}},
      {"S", "SEEN-BY: 4/4\nb", {" SEEN-BY: 4/4", "b"}},
  };
  return cases;
}

TEST_F(PktSinkTest, LinesThatPassForHeadersOrAreaLinesAreGuarded) {
  auto sink = newSink();
  for (std::size_t i = 0; i < guardCases().size(); ++i) {
    const GuardCase& c = guardCases()[i];
    ASSERT_TRUE(sink->Write(makeArticle(c.subj, c.text, "http://x/1", "g" + std::to_string(i))));
  }
  ASSERT_TRUE(sink->Close());
  auto ps = packets();
  ASSERT_EQ(ps.size(), 1u);
  ASSERT_EQ(ps[0].messages.size(), guardCases().size());
  for (std::size_t i = 0; i < guardCases().size(); ++i) {
    const GuardCase& c = guardCases()[i];
    const auto& m = ps[0].messages[i];
    SCOPED_TRACE(c.text);
    std::vector<std::string> want = c.lines;
    want.insert(want.end(), {"", "http://x/1", "", "--- quorvane", " * Origin: RSS Robot (1:23/456.7)",
                             "SEEN-BY: 23/456", "\x01PATH: 23/456"});
    EXPECT_EQ(m.lines, want);
    EXPECT_EQ(m.subj, c.subj);  // the subject field is no body line
    EXPECT_EQ(m.area, "NEWS.TEST");
    // On the bytes: the body begins after the last kludge line with the
    // first line as guarded, and the only AREA line is the message's own.
    const std::string& raw = m.rawText;
    std::size_t body = raw.find('\r') + 1;  // after the AREA line
    while (raw[body] == '\x01') body = raw.find('\r', body) + 1;
    EXPECT_EQ(raw.compare(body, want[0].size() + 1, want[0] + "\r"), 0) << raw;
    EXPECT_EQ(raw.rfind("AREA:", 0), 0u);
    for (const char* control : {"\rAREA:", "\rarea:", "\rArEa:", "\rSEEN-BY 1/1", "\rSEEN-BY: 2/2", "\rSEEN-BY: 4/4"})
      EXPECT_EQ(raw.find(control), std::string::npos) << control;
  }
}

// The guarded messages as the real tosser stores them: none is bad, each
// keeps its one area and its body lines as written into the packet, and
// only the message's own SEEN-BY line is taken as one.
TEST_F(PktSinkTest, GuardedMessagesAreTossedIntact) {
  auto cm = qvtest::Crashmail::Create({.aka = "1:23/456", .nodes = {{"1:23/456.7", ""}}});
  ASSERT_TRUE(cm) << cm.error().message();
  cfg.InboundDir = (*cm)->inbound();
  auto sink = newSink();
  for (std::size_t i = 0; i < guardCases().size(); ++i) {
    const GuardCase& c = guardCases()[i];
    ASSERT_TRUE(sink->Write(makeArticle(c.subj, c.text, "http://x/1", "g" + std::to_string(i))));
  }
  ASSERT_TRUE(sink->Close());
  auto toss = (*cm)->Toss();
  ASSERT_TRUE(toss) << toss.error().message();
  EXPECT_EQ(toss->status, 0) << toss->output;
  EXPECT_EQ((*cm)->InboundFiles(), std::vector<std::string>{}) << (*cm)->Log();
  auto bad = (*cm)->ReadArea("BAD");
  EXPECT_TRUE(!bad || bad->empty());
  auto fake = (*cm)->ReadArea("FAKE.ECHO");
  EXPECT_FALSE(fake);
  auto stored = (*cm)->ReadArea("NEWS.TEST");
  ASSERT_TRUE(stored) << stored.error().message() << "\n" << (*cm)->Log();
  ASSERT_EQ(stored->size(), guardCases().size());
  for (std::size_t i = 0; i < stored->size(); ++i) {
    const GuardCase& c = guardCases()[i];
    SCOPED_TRACE(c.text);
    std::vector<std::string> want = c.lines;
    want.insert(want.end(), {"", "http://x/1", "", "--- quorvane", " * Origin: RSS Robot (1:23/456.7)"});
    EXPECT_EQ((*stored)[i].lines(), want);
    EXPECT_EQ(qvtest::netNodes((*stored)[i].fields(qvtest::kJamSeenBy2d)), std::vector<std::string>{"23/456"});
  }
}

// Byte 8D is a soft carriage return to some readers, which then show every
// CP866 capital En as a blank. With "soft_cr: latin_h" it never occurs:
// names, subject and text get the look-alike Latin H (i for the i grave of
// CP437 and CP850); by default the byte stays.
TEST_F(PktSinkTest, SoftCrLatinH) {
  auto write = [&](const std::string& softCr, const std::string& charset) {
    for (const auto& name : qvtest::listDir(dir.path())) std::remove((dir / name).c_str());
    cfg.SoftCr = softCr;
    feed.Charset = charset;
    feed.FromName = "Новости";
    feed.ToName = "НН";
    auto sink = newSink();
    EXPECT_TRUE(sink->Write(makeArticle("Новый Год, così", "Нет\nНаташа così", "u")));
    EXPECT_TRUE(sink->Close());
    auto ps = packets();
    EXPECT_EQ(ps.size(), 1u);
    return qvtest::readAll(dir / qvtest::listDir(dir.path()).at(0));
  };
  std::string keep = write("", "CP866");
  EXPECT_NE(keep.find("\x8D\xAE\xA2\xAE\xE1\xE2\xA8"), std::string::npos);  // Новости as written
  EXPECT_EQ(write("keep", "CP866").substr(58), keep.substr(58));  // after the packet header

  std::string h = write("latin_h", "CP866");
  EXPECT_EQ(h.find('\x8D'), std::string::npos);
  for (const char* s : {"H\xAE\xA2\xAE\xE1\xE2\xA8", "HH", "H\xAE\xA2\xEB\xA9 \x83\xAE\xA4", "\rH\xA5\xE2\r",
                        "\rH\xA0\xE2\xA0\xE8\xA0 "})
    EXPECT_NE(h.find(s), std::string::npos) << s;
  EXPECT_EQ(h.size(), keep.size());  // one byte for one byte

  // The i grave sits at 8D in CP437 and CP850.
  for (const char* cs : {"CP437", "CP850"}) {
    EXPECT_NE(write("", cs).find("cos\x8D"), std::string::npos) << cs;
    std::string pkt = write("latin_h", cs);
    EXPECT_EQ(pkt.find('\x8D'), std::string::npos) << cs;
    EXPECT_NE(pkt.find("cosi"), std::string::npos) << cs;
  }
  // A feed's setting wins over the top-level one.
  cfg.SoftCr = "latin_h";
  feed.SoftCr = "keep";
  feed.Charset = "CP866";
  auto sink = newSink();
  EXPECT_EQ(cfg.Feeds.front().softCr, ftn::SoftCr::Keep);
}

}  // namespace
