// The program's command line, exit statuses and log file, run as a process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "process.h"

namespace {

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

}  // namespace
