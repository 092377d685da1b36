// The program's command line, exit statuses and log file, run as a process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "feedserver.h"
#include "pktread.h"
#include "process.h"

namespace {

using qvtest::FeedItem;
using qvtest::runProgram;
using qvtest::TempDir;

const std::string kBanner = "Quorvane v0.3 by the quorvane developers";
const std::regex kStamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

std::string validConfig(const TempDir& d, const std::string& extra = "") {
  return "from_addr: 1:23/456.7\ninbound_dir: " + d.path() + "\n" + extra +
         "feeds:\n  - url: http://127.0.0.1:1/feed\n    timestamp_file: " + d.path() + "/a.ts\n    echo: TEST\n";
}

TEST(Cli, NoArgumentPrintsUsage) {
  TempDir d;
  auto r = runProgram(QV_BINARY, {}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kBanner + "\nUsage: " + QV_BINARY + " <config.yaml>\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(qvtest::listDir(d.path()).empty());
}

TEST(Cli, ReadErrorsGoToStandardErrorEvenWithALogFile) {
  TempDir d;
  auto missing = runProgram(QV_BINARY, {"none.yaml"}, d.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(std::regex_search(missing.err, kStamp));
  EXPECT_NE(missing.err.find("open none.yaml: No such file or directory\n"), std::string::npos) << missing.err;

  d.write("bad.yaml", "logfile: " + d.path() + "/q.log\nfeeds: {x: 1}\n");
  auto bad = runProgram(QV_BINARY, {"bad.yaml"}, d.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad config syntax in file \"bad.yaml\": yaml: unmarshal errors:\n  line 2: "),
            std::string::npos)
      << bad.err;
  EXPECT_FALSE(qvtest::exists(d / "q.log"));
}

TEST(Cli, InvalidConfigGoesToTheLogFileOnly) {
  TempDir d;
  d.write("q.log", "earlier line\n");
  d.write("c.yaml", "logfile: q.log\ninbound_dir: " + d.path() + "\n");
  auto r = runProgram(QV_BINARY, {"c.yaml", "ignored-second-argument"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  std::string log = qvtest::readAll(d / "q.log");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m,
                               std::regex("earlier line\n" R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )" + kBanner +
                                          "\n" R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "FromAddr" is not defined in the config)"
                                          "\n")))
      << log;
}

TEST(Cli, NewLogFileIsCreatedWith0644) {
  TempDir d;
  d.write("c.yaml", validConfig(d, "logfile: new.log\n"));
  umask(022);
  auto r = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  struct stat st {};
  ASSERT_EQ(stat((d / "new.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  std::string log = qvtest::readAll(d / "new.log");
  EXPECT_NE(log.find(kBanner + "\n"), std::string::npos);
  EXPECT_NE(log.find("[http://127.0.0.1:1/feed] Fetching..\n"), std::string::npos) << log;
}

TEST(Cli, LogFileThatCannotBeOpened) {
  TempDir d;
  d.write("c.yaml", validConfig(d, "logfile: nodir/q.log\n"));
  auto r = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot open log file \"nodir/q.log\": open nodir/q.log: No such file or directory\n"),
            std::string::npos)
      << r.err;
}

TEST(Cli, AFailingFeedStillExitsZero) {
  TempDir d;
  d.write("c.yaml", validConfig(d));
  auto r = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find(kBanner), std::string::npos);
}

TEST(Cli, HelpVersionAndBadOptions) {
  TempDir d;
  auto help = runProgram(QV_BINARY, {"--help"}, d.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(kBanner + "\nUsage: " + QV_BINARY + " <config.yaml>\n", 0), 0u) << help.out;
  for (const char* opt : {"--check <config.yaml>", "--dry-run <config.yaml>", "--catch-up <config.yaml>", "--version"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;

  auto version = runProgram(QV_BINARY, {"--version", "ignored"}, d.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quorvane v0.3\nbuilt with: libcurl ", 0), 0u) << version.out;
  for (const char* lib : {"yaml-cpp ", "RE2 ", "ICU ", "MyHTML ", "running with: libcurl "})
    EXPECT_NE(version.out.find(lib), std::string::npos) << lib;

  struct Bad {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string prog = QV_BINARY;
  for (const Bad& b : {Bad{{"--frobnicate", "c.yaml"}, prog + ": unknown option \"--frobnicate\"\n"},
                       Bad{{"--check"}, prog + ": option --check needs the path of the configuration file\n"},
                       Bad{{"--dry-run"}, prog + ": option --dry-run needs the path of the configuration file\n"},
                       Bad{{"--catch-up"}, prog + ": option --catch-up needs the path of the configuration file\n"}}) {
    auto r = runProgram(QV_BINARY, b.args, d.path());
    EXPECT_EQ(r.status, 1) << b.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, b.err + "Try \"" + prog + " --help\".\n");
  }
  EXPECT_TRUE(qvtest::listDir(d.path()).empty());

  // "--" ends the options: what follows is the configuration path.
  auto dashed = runProgram(QV_BINARY, {"--", "--none.yaml"}, d.path());
  EXPECT_EQ(dashed.status, 1);
  EXPECT_NE(dashed.err.find("open --none.yaml: No such file or directory\n"), std::string::npos) << dashed.err;
}

TEST(Cli, CheckReportsEveryFeedWithoutNetworkOrWrites) {
  TempDir d;
  d.write("file", "");
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: " + d.path() + "\nlogfile: " + d.path() +
                        "/q.log\nfeeds:\n"
                        "  - url: http://user:secret@127.0.0.1:1/feed\n    timestamp_file: " + d.path() +
                        "/a.ts\n    echo: TEST\n"
                        "  - url: HTTPS://127.0.0.1:1/b\n    timestamp_file: b.ts\n    output_file: d.txt\n");
  auto ok = runProgram(QV_BINARY, {"--check", "c.yaml"}, d.path());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "inbound directory \"" + d.path() + "\": ok\nlogfile \"" + d.path() + "/q.log\": ok\n" +
                        "[http://user:xxxxx@127.0.0.1:1/feed] ok: echo TEST, timestamp_file \"" + d.path() +
                        "/a.ts\"\n[HTTPS://127.0.0.1:1/b] ok: output_file \"d.txt\", timestamp_file \"b.ts\"\n"
                        "configuration ok: a run could proceed\n");
  // The log goes to standard error, not to the log file.
  EXPECT_NE(ok.err.find(kBanner + "\n"), std::string::npos) << ok.err;
  EXPECT_EQ(qvtest::listDir(d.path()), (std::vector<std::string>{"c.yaml", "file"}));

  d.write("bad.yaml", "from_addr: 1:23/456.7\ninbound_dir: " + d.path() + "\nfeeds:\n"
                          "  - url: ftp://127.0.0.1/feed\n    timestamp_file: a.ts\n    echo: TEST\n"
                          "  - url: 127.0.0.1/feed\n    timestamp_file: b.ts\n    output_file: none/d.txt\n"
                          "  - url: http:///feed\n    timestamp_file: c.ts\n    output_file: " + d.path() + "\n"
                          "  - url: http://127.0.0.1/\n    timestamp_file: d.ts\n    output_file: file/d.txt\n"
                          "  - url: http://exa mple.com/feed\n    timestamp_file: e.ts\n    echo: TEST\n");
  auto bad = runProgram(QV_BINARY, {"--check", "bad.yaml"}, d.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "inbound directory \"" + d.path() + "\": ok\n"
                     "[ftp://127.0.0.1/feed] the url scheme \"ftp\" is not supported (http or https only)\n"
                     "[127.0.0.1/feed] the url has no scheme (http:// or https://); directory \"none\" of "
                     "output_file \"none/d.txt\": No such file or directory\n"
                     "[http:///feed] the url has no host; output_file \"" + d.path() + "\" is not a regular file\n"
                     "[http://127.0.0.1/] directory \"file\" of output_file \"file/d.txt\": not a directory\n"
                     "[http://exa mple.com/feed] the url cannot be parsed: Bad hostname\n"
                     "configuration has 7 problems\n");
  EXPECT_EQ(qvtest::listDir(d.path()), (std::vector<std::string>{"bad.yaml", "c.yaml", "file"}));
}

// A misspelt key loses its value (a wrong packet password makes the tosser
// refuse every packet): --check counts it as a problem, the run only warns.
// Every broken rule is reported, not the first only.
TEST(Cli, CheckReportsUnknownKeysAndEveryBrokenRule) {
  TempDir d;
  d.write("typo.yaml", validConfig(d, "pkt_pasword: secret\n"));
  auto typo = runProgram(QV_BINARY, {"--check", "typo.yaml"}, d.path());
  EXPECT_EQ(typo.status, 1);
  EXPECT_EQ(typo.out, "unknown key \"pkt_pasword\" on line 3 is ignored; did you mean pkt_password?\n"
                      "inbound directory \"" + d.path() + "\": ok\n"
                      "[http://127.0.0.1:1/feed] ok: echo TEST, timestamp_file \"" + d.path() + "/a.ts\"\n"
                      "configuration has 1 problem\n");
  auto run = runProgram(QV_BINARY, {"typo.yaml"}, d.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("unknown key \"pkt_pasword\" on line 3 is ignored; did you mean pkt_password?\n"),
            std::string::npos)
      << run.err;

  d.write("c.yaml", "logfile: q.log\ninbound_dir: none\nfeedz: 1\nfeeds:\n"
                    "  - url: http://127.0.0.1:1/a\n    timestamp_file: nodir/a.ts\n    echo: \"A B\"\n"
                    "  - url: http://127.0.0.1:1/b\n    timestamp_file: b.ts\n    regexp_replaces: [[\"(\", \"\"]]\n"
                    "    echo: B\n    charset: EBCDIC\n");
  auto check = runProgram(QV_BINARY, {"--check", "c.yaml"}, d.path());
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "unknown key \"feedz\" on line 3 is ignored; did you mean feeds?\n"
            "\"FromAddr\" is not defined in the config\n"
            "directory \"nodir\" for the \"timestamp_file\" \"nodir/a.ts\" does not exist\n"
            "\"Echo\" name \"A B\" can't be longer than 60 characters or include non-valid ASCII\n"
            "[http://127.0.0.1:1/a] Hint: the echo \"A B\" has a blank at column 2; an echo name is at most 60 "
            "printable ASCII characters without blanks (NEWS.LINUX, RU.FIDONET)\n"
            "bad \"regexp_replaces\" [[\"(\" \"\"]] for http://127.0.0.1:1/b feed: error parsing regexp: "
            "missing ): (\n"
            "unsupported \"charset\" \"EBCDIC\" for http://127.0.0.1:1/b feed: use one of CP866, CP437, CP850, "
            "CP1251, KOI8-R, LATIN-1, UTF-8\n"
            "inbound directory \"none\" does not exist or is not a directory\n"
            "configuration has 7 problems\n");
  EXPECT_NE(check.err.find(kBanner + "\n"), std::string::npos);
  EXPECT_FALSE(qvtest::exists(d / "q.log"));
  // The run itself stops at the first.
  auto stops = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(stops.status, 1);
  const std::string log = qvtest::readAll(d / "q.log");
  EXPECT_NE(log.find(" \"FromAddr\" is not defined in the config\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("does not exist"), std::string::npos) << log;
}

// A tab, which YAML never takes for indentation, is named in the error.
TEST(Cli, TabIndentedConfigIsNamed) {
  TempDir d;
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nfeeds:\n\t- url: http://127.0.0.1:1/feed\n");
  auto r = runProgram(QV_BINARY, {"--check", "c.yaml"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad config syntax in file \"c.yaml\": yaml: line 4: illegal block entry (the line holds a "
                       "tab: YAML indents with spaces only)\n"),
            std::string::npos)
      << r.err;
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nfeeds: [\n");
  r = runProgram(QV_BINARY, {"--check", "c.yaml"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("tab"), std::string::npos) << r.err;
}

// Every feed failing (refused, not found, not a feed) must be seen by the
// scheduler when asked: exit status 3. Without the option the status stays 0.
TEST(Cli, FailOnFeedErrorsGivesStatus3) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/f.xml", qvtest::rss({FeedItem{"T", "http://e/1", "g1", "Mon, 01 Jan 2024 10:00:00 +0000", "x"}}));
  srv.set("/page.html", "<html><body>not a feed</body></html>", "text/html");
  d.write("bad.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nfeeds:\n"
                      "  - url: http://127.0.0.1:1/feed\n    timestamp_file: a.ts\n    echo: TEST\n"
                      "  - url: " + srv.url("/missing.xml") + "\n    timestamp_file: b.ts\n    echo: TEST\n"
                      "  - url: " + srv.url("/page.html") + "\n    timestamp_file: c.ts\n    echo: TEST\n");
  d.write("good.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nfeeds:\n"
                       "  - url: " + srv.url("/f.xml") + "\n    timestamp_file: d.ts\n    output_file: d.txt\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"bad.yaml"}, 0}, Case{{"--fail-on-feed-errors", "bad.yaml"}, 3},
                        Case{{"--fail-on-feed-errors", "--dry-run", "bad.yaml"}, 3},
                        Case{{"--dry-run", "--fail-on-feed-errors", "good.yaml"}, 0},
                        Case{{"--fail-on-feed-errors", "good.yaml"}, 0},
                        Case{{"--fail-on-feed-errors", "good.yaml"}, 0}}) {
    auto r = runProgram(QV_BINARY, c.args, d.path());
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back() << "\n" << r.err;
  }
  EXPECT_NE(qvtest::readAll(d / "d.txt").find("Subj: T\n"), std::string::npos);
  auto r = runProgram(QV_BINARY, {"--fail-on-feed-errors"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("option --fail-on-feed-errors needs the path of the configuration file\n"), std::string::npos);
}

// "run_summary: true": one line at the end naming each failing feed with
// its last success; the date is kept beside the timestamp file. Without the
// key, no line and no file.
TEST(Cli, RunSummaryNamesFailingFeedsWithTheirLastSuccess) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/f.xml", qvtest::rss({FeedItem{"T", "http://e/1", "g1", "Mon, 01 Jan 2024 10:00:00 +0000", "x"},
                                 FeedItem{"U", "http://e/2", "g2", "Tue, 02 Jan 2024 10:00:00 +0000", "y"}}));
  const std::string feeds = "feeds:\n  - url: " + srv.url("/f.xml") + "\n    timestamp_file: a.ts\n    output_file: "
                            "d.txt\n  - url: http://127.0.0.1:1/dead\n    timestamp_file: b.ts\n    echo: TEST\n";
  d.write("plain.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\n" + feeds);
  auto plain = runProgram(QV_BINARY, {"plain.yaml"}, d.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err.find("Run summary"), std::string::npos) << plain.err;
  EXPECT_FALSE(qvtest::exists(d / "a.ts.success"));

  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nrun_summary: true\n" + feeds);
  auto first = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(first.status, 0);
  EXPECT_NE(first.err.find("Run summary: 2 feeds run, 0 items posted, 1 failed: http://127.0.0.1:1/dead (no success "
                           "yet); 0 skipped\n"),
            std::string::npos)
      << first.err;
  ASSERT_TRUE(qvtest::exists(d / "a.ts.success"));
  EXPECT_FALSE(qvtest::exists(d / "b.ts.success"));

  // The dead feed recovers once, then fails again: named with that date.
  d.write("b.ts.success", "Tue, 15 Dec 2026 08:00:00 +0000\n");
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nrun_summary: true\n" + feeds +
                        "  - url: http://127.0.0.1:1/dead2\n    timestamp_file: c.ts\n    echo: TEST\n");
  srv.set("/f.xml", qvtest::rss({FeedItem{"V", "http://e/3", "g3", "Wed, 03 Jan 2024 10:00:00 +0000", "z"}}));
  auto second = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_NE(second.err.find("Run summary: 3 feeds run, 1 item posted, 2 failed: http://127.0.0.1:1/dead (last "
                            "success 2026-12-15 08:00:00 +0000), http://127.0.0.1:1/dead2 (no success yet); 0 "
                            "skipped\n"),
            std::string::npos)
      << second.err;
  const std::size_t summary = second.err.find("Run summary");
  EXPECT_EQ(second.err.find('\n', summary), second.err.size() - 1) << "the summary is the last line";
}

// A standard error whose reader has gone must not end the run by SIGPIPE
// at the next log line: the run carries on and completes its outputs.
TEST(Cli, ClosedStandardErrorDoesNotStopTheRun) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/f.xml", qvtest::rss({FeedItem{"T", "http://e/1", "g1", "Mon, 01 Jan 2024 10:00:00 +0000", "x"}}));
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: .\nfeeds:\n  - url: " + srv.url("/f.xml") +
                        "\n    timestamp_file: a.ts\n    output_file: d.txt\n");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // the reader left
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it: an ignored signal stays ignored across exec
    if (chdir(d.path().c_str()) != 0) _exit(126);
    execl(QV_BINARY, QV_BINARY, "c.yaml", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(qvtest::readAll(d / "d.txt").find("Subj: T\n"), std::string::npos);
  EXPECT_TRUE(qvtest::exists(d / "a.ts"));
}

// Strips the "[feed] " / "[feed]" prefix from every line of a dry run's output.
std::string withoutPrefix(const std::string& out, const std::string& feed) {
  std::string plain;
  const std::string tag = "[" + feed + "]";
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    std::string line = out.substr(pos, nl - pos);
    EXPECT_EQ(line.rfind(tag, 0), 0u) << line;
    line.erase(0, tag.size());
    if (!line.empty()) {
      EXPECT_EQ(line[0], ' ');
      line.erase(0, 1);
    }
    plain += line + "\n";
    pos = nl + 1;
  }
  return plain;
}

TEST(Cli, DryRunPrintsWhatARunWouldWriteAndWritesNothing) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/f.xml", qvtest::rss({FeedItem{"First", "http://e/1", "g1", "Mon, 01 Jan 2024 10:00:00 +0000",
                                          "<p>One</p><p>Two</p>"},
                                 FeedItem{"Second", "http://e/2", "g2", "Tue, 02 Jan 2024 10:00:00 +0000", ""}}));
  mkdir((d / "in").c_str(), 0755);
  const std::string feedUrl = srv.url("/f.xml");
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: q.log\nfeeds:\n  - url: " + feedUrl +
                        "\n    timestamp_file: a.ts\n    output_file: d.txt\n    echo: TEST\n");
  auto dry = runProgram(QV_BINARY, {"--dry-run", "c.yaml"}, d.path());
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.err.find("[" + feedUrl + "] would post 2 items\n"), std::string::npos) << dry.err;
  EXPECT_EQ(dry.err.find("Processed"), std::string::npos) << dry.err;
  EXPECT_EQ(qvtest::listDir(d.path()), (std::vector<std::string>{"c.yaml", "in"}));
  EXPECT_TRUE(qvtest::listDir(d / "in").empty());

  // The printout is the digest the real run then writes, line for line.
  auto real = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(real.status, 0);
  const std::string digest = qvtest::readAll(d / "d.txt");
  EXPECT_NE(digest.find("\n\nOne\n\nTwo\n\nhttp://e/1\n"), std::string::npos) << digest;
  EXPECT_EQ(withoutPrefix(dry.out, feedUrl), digest);
  EXPECT_EQ(qvtest::listDir(d / "in").size(), 1u);

  // With the time stored, a dry run picks nothing.
  auto again = runProgram(QV_BINARY, {"--dry-run", "c.yaml"}, d.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_NE(again.err.find("[" + feedUrl + "] No new items\n"), std::string::npos) << again.err;
}

// A dry run shows an echo's message as the packet will hold it: in its
// character set, transliterated, with a mark where a character becomes the
// substitute byte 1A; the packet of the real run then says the same.
TEST(Cli, DryRunShowsTheMessageAsTossed) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/f.json",
          R"({"version":"https://jsonfeed.org/version/1.1","items":[{"id":"1","title":"Price 0 €",)"
          R"("url":"http://e/1","date_published":"2024-01-01T10:00:00Z",)"
          R"("summary":"<p>„quoted…“ and ☃ snow, Привет</p>"}]})",
          "application/feed+json");
  mkdir((d / "in").c_str(), 0755);
  const std::string feedUrl = srv.url("/f.json");
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\ntransliterate: true\nfeeds:\n  - url: " + feedUrl +
                        "\n    timestamp_file: a.ts\n    echo: TEST\n");
  auto dry = runProgram(QV_BINARY, {"--dry-run", "c.yaml"}, d.path());
  EXPECT_EQ(dry.status, 0) << dry.err;
  const std::string shown = withoutPrefix(dry.out, feedUrl);
  EXPECT_NE(shown.find("Subj: Price 0 EUR\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n,,quoted...\" and \u241A snow, Привет\n"), std::string::npos) << shown;

  auto real = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(real.status, 0) << real.err;
  auto pkts = qvtest::listDir(d / "in");
  ASSERT_EQ(pkts.size(), 1u);
  std::string error;
  qvtest::Packet pkt = qvtest::parsePacket(qvtest::readAll(d / ("in/" + pkts[0])), &error);
  ASSERT_EQ(pkt.messages.size(), 1u) << error;
  EXPECT_EQ(pkt.messages[0].subj, "Price 0 EUR");
  EXPECT_NE(pkt.messages[0].rawText.find(",,quoted...\" and \x1A snow"), std::string::npos);
}

// --catch-up stores every feed's present state and posts nothing, logging to
// the log file as a run does; the next run posts only what came after.
TEST(Cli, CatchUpStartsEveryFeedFromNow) {
  TempDir d;
  qvtest::FeedServer srv;
  const FeedItem first{"First", "http://e/1", "g1", "Mon, 01 Jan 2024 10:00:00 +0000", "one"};
  const FeedItem second{"Second", "http://e/2", "g2", "Tue, 02 Jan 2024 10:00:00 +0000", "two"};
  const FeedItem late{"Late", "http://e/0", "g0", "Sun, 31 Dec 2023 10:00:00 +0000", "late"};
  srv.set("/a.xml", qvtest::rss({second, first}));
  srv.set("/b.xml", qvtest::rss({second, first}));
  mkdir((d / "in").c_str(), 0755);
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: in\nlogfile: q.log\nnew_items: unseen\nfeeds:\n"
                    "  - url: " + srv.url("/a.xml") + "\n    timestamp_file: a.ts\n    output_file: a.txt\n"
                    "    echo: TEST\n  - url: " + srv.url("/b.xml") + "\n    timestamp_file: b.ts\n"
                    "    output_file: b.txt\n    new_items: newer\n");
  auto caught = runProgram(QV_BINARY, {"--catch-up", "c.yaml"}, d.path());
  EXPECT_EQ(caught.status, 0) << caught.err;
  EXPECT_EQ(caught.out, "");
  const std::string log = qvtest::readAll(d / "q.log");
  for (const char* f : {"/a.xml", "/b.xml"})
    EXPECT_NE(log.find("[" + srv.url(f) + "] Caught up: 2 items taken as posted, none posted\n"), std::string::npos)
        << log;
  EXPECT_TRUE(qvtest::listDir(d / "in").empty());
  EXPECT_FALSE(qvtest::exists(d / "a.txt"));
  EXPECT_FALSE(qvtest::exists(d / "b.txt"));

  // A late item and a new one: by identity both come, by date the new one.
  const FeedItem third{"Third", "http://e/3", "g3", "Wed, 03 Jan 2024 10:00:00 +0000", "three"};
  srv.set("/a.xml", qvtest::rss({third, second, first, late}));
  srv.set("/b.xml", qvtest::rss({third, second, first, late}));
  auto real = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(real.status, 0);
  const std::string a = qvtest::readAll(d / "a.txt"), b = qvtest::readAll(d / "b.txt");
  EXPECT_NE(a.find("Subj: Late\n"), std::string::npos) << a;
  EXPECT_NE(a.find("Subj: Third\n"), std::string::npos) << a;
  EXPECT_EQ(a.find("Subj: First\n"), std::string::npos) << a;
  EXPECT_EQ(b.find("Subj: Late\n"), std::string::npos) << b;
  EXPECT_NE(b.find("Subj: Third\n"), std::string::npos) << b;
  EXPECT_EQ(b.find("Subj: Second\n"), std::string::npos) << b;
}

TEST(Cli, PasswordsOfFeedUrlsAreNeverLogged) {
  TempDir d;
  qvtest::FeedServer srv;
  srv.set("/nodate.xml", qvtest::rss({FeedItem{"T", "http://e/1", "g", "", "x"}}));
  const std::string served = "http://reader:s3cret@127.0.0.1:" + std::to_string(srv.port()) + "/nodate.xml";
  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: " + d.path() + "\nfeeds:\n"
                    "  - url: http://reader:s3cret@127.0.0.1:1/feed\n    timestamp_file: a.ts\n    echo: TEST\n"
                    "  - url: " + served + "\n    timestamp_file: b.ts\n    echo: TEST\n"
                    "  - url: http://reader:s3cret@127.0.0.1:1/x\n    timestamp_file: c.ts\n");
  auto r = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(r.status, 1);  // the third feed has no output
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("either \"echo\" or \"file\" should be defined for http://reader:xxxxx@127.0.0.1:1/x feed"),
            std::string::npos)
      << r.err;

  d.write("c.yaml", "from_addr: 1:23/456.7\ninbound_dir: " + d.path() + "\nfeeds:\n"
                    "  - url: http://reader:s3cret@127.0.0.1:1/feed\n    timestamp_file: a.ts\n    echo: TEST\n"
                    "  - url: " + served + "\n    timestamp_file: b.ts\n    echo: TEST\n");
  r = runProgram(QV_BINARY, {"c.yaml"}, d.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[http://reader:xxxxx@127.0.0.1:1/feed] Error fetching the feed: "
                       "Get \"http://reader:xxxxx@127.0.0.1:1/feed\": "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Error fetching the feed: unknown publish datetime for http://reader:xxxxx@127.0.0.1:"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(srv.hits("/nodate.xml"), 1);
}

}  // namespace
