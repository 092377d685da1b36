/*
 * Covers packet files: the 58-byte header that PktHeader::make builds, the names genFileName
 * derives, and CreatePktFile with its flags. FlagNameIsDir treats the name as a directory to fill
 * with a hex-numbered name. FlagAtomicCreation writes under a ".pk_" name that Close renames to
 * ".pkt". FlagExcl refuses an existing file. Further tests cover how numbers are allocated across
 * earlier runs, foreign files and threads, and how failures to open, write and rename are
 * reported. Scratch directories, file reads and directory listings come from the scratch helpers.
 */
#include "ftn/pkt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fmt/format.h>
#include <set>
#include <thread>

#include "tests/ftn/scratch.h"

namespace ftn {
namespace {

using ftntest::listDir;
using ftntest::ScratchDir;
using ftntest::slurp;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

FtnAddr addr(const char* s) { return NewFtnAddr(s).value(); }

// A fixed time with zero offset and no zone abbreviation.
base::Time march5() { return base::fromCivil(2024, 3, 5, 14, 7, 9, 0, 0, ""); }

// A packet closed with nothing written holds exactly its header and the two-byte terminator.
TEST(PktHeader, SpecimenBytes) {
  ScratchDir d;
  auto pkt = CreatePktFile(d / "x.pkt", 0, addr("1:23/456.7"), addr("1:23/456"), march5(), "");
  ASSERT_TRUE(pkt) << pkt.error().message();
  ASSERT_TRUE((*pkt)->Close());
  const std::string header = ftntest::hexBytes(
      "C8 01 C8 01 E8 07 02 00 05 00 0E 00 07 00 09 00 00 00 02 00 FF FF 17 00 FE 00 00 00 00 00 00 00 00 00 "
      "01 00 01 00 17 00 00 01 00 FE 01 00 01 00 01 00 07 00 00 00 00 00 00 00");
  ASSERT_EQ(header.size(), 58u);
  // An empty packet: the header and the two-byte terminator.
  EXPECT_EQ(slurp(d / "x.pkt"), header + std::string(2, '\0'));
}

// Words are read little-endian at byte offsets. The month is stored zero-based, so January gives
// 0, March 2 and December 11. A node origin puts its net in origNet and 0 in auxNet. A point
// origin puts 0xFFFF in origNet, its net in auxNet and its point at offset 50. The password is cut
// to 8 bytes and padded with zeros.
TEST(PktHeader, Fields) {
  struct Case {
    const char* what;
    const char* orig;
    const char* dest;
    base::Time created;
    std::string password;
    std::uint16_t origNet, auxNet, origPoint, destPnt, year, month, day, hour;
    std::string pw8;
  };
  const Case cases[] = {
      {"node origin", "2:5020/42", "2:5020/1", base::fromCivil(2024, 1, 31, 0, 0, 0, 0, 0, ""), "", 5020, 0, 0, 0,
       2024, 0, 31, 0, std::string(8, '\0')},
      {"point origin", "2:5020/1.7", "2:5020/1", base::fromCivil(2023, 12, 1, 23, 0, 0, 0, 0, ""), "secret", 0xFFFF,
       5020, 7, 0, 2023, 11, 1, 23, std::string("secret\0\0", 8)},
      {"point destination, long password", "2:5020/1", "2:5020/1.3", march5(), "0123456789", 5020, 0, 0, 3, 2024,
       2, 5, 14, "01234567"},
      // The calendar fields are those of the zone the time carries.
      {"carried zone", "1:2/3", "1:2/4", base::fromCivil(2024, 12, 31, 23, 30, 0, 0, -18000, "EST"), "", 2, 0, 0,
       0, 2024, 11, 31, 23, std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PktHeader h = PktHeader::make(addr(c.orig), addr(c.dest), c.created, c.password);
    auto b = h.bytes();
    auto u16 = [&](int off) {
      return static_cast<std::uint16_t>(static_cast<unsigned char>(b[off]) | static_cast<unsigned char>(b[off + 1]) << 8);
    };
    EXPECT_EQ(u16(20), c.origNet);
    EXPECT_EQ(u16(38), c.auxNet);
    EXPECT_EQ(u16(50), c.origPoint);
    EXPECT_EQ(u16(52), c.destPnt);
    EXPECT_EQ(u16(4), c.year);
    EXPECT_EQ(u16(6), c.month);
    EXPECT_EQ(u16(8), c.day);
    EXPECT_EQ(u16(10), c.hour);
    EXPECT_EQ(std::string(&b[26], 8), c.pw8);
    // The origin zone is written at both offsets 34 and 46.
    EXPECT_EQ(u16(34), addr(c.orig).Zone);
    EXPECT_EQ(u16(46), addr(c.orig).Zone);
    EXPECT_EQ(u16(40), 0x0100);  // capability word, bytes swapped
    EXPECT_EQ(u16(44), 0x0001);
  }
}

// With FlagNameIsDir the directory is cleaned: repeated slashes and "." are removed, "x/.." is
// collapsed, and ".." above the root is dropped while a leading relative ".." stays. Backslashes
// are not separators. "/", eight hex digits and ".pkt" are then appended, or just the file name
// when the directory is empty. FlagAtomicCreation makes the created name end in ".pk_" while
// pktname keeps ".pkt".
TEST(GenFileName, Names) {
  struct Case {
    std::string name;
    CreatePktFlag flag;
    std::string pktRe;  // "H" stands for the eight hex digits of the name
    std::string fileRe;
  };
  const Case cases[] = {
      {"in", FlagNameIsDir, "in/H[.]pkt", "in/H[.]pkt"},
      {"in/", FlagNameIsDir, "in/H[.]pkt", "in/H[.]pkt"},
      {"", FlagNameIsDir, "H[.]pkt", "H[.]pkt"},
      {"a//b/./c/..", FlagNameIsDir, "a/b/H[.]pkt", "a/b/H[.]pkt"},
      {"/../in", FlagNameIsDir, "/in/H[.]pkt", "/in/H[.]pkt"},
      {"../in", FlagNameIsDir, "[.][.]/in/H[.]pkt", "[.][.]/in/H[.]pkt"},
      {"C:\\fido\\in", FlagNameIsDir, "C:\\\\fido\\\\in/H[.]pkt", "C:\\\\fido\\\\in/H[.]pkt"},
      {"in", FlagNameIsDir | FlagAtomicCreation, "in/H[.]pkt", "in/H[.]pk_"},
      {"dir//x.pkt", 0, "dir//x[.]pkt", "dir//x[.]pkt"},  // a file name is used as given
      {"x.pkt", FlagAtomicCreation, "x[.]pkt", "x[.]pk_"},
      {"x.pkt", FlagExcl | FlagAtomicCreation, "x[.]pkt", "x[.]pk_"},
      {"x", 8 | 16, "x", "x"},  // unknown bits have no effect
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " flag " + std::to_string(c.flag));
    auto n = genFileName(c.name, c.flag);
    ASSERT_TRUE(n);
    // Only the first 'H' is replaced, and none of the patterns has a second one.
    auto re = [](std::string s) {
      auto h = s.find('H');
      return h == std::string::npos ? s : s.replace(h, 1, "[0-9a-f]{8}");
    };
    EXPECT_THAT(n->pktname, MatchesRegex(re(c.pktRe)));
    EXPECT_THAT(n->createdName, MatchesRegex(re(c.fileRe)));
    // The temporary name differs from the final one in the last byte only.
    EXPECT_EQ(n->pktname.substr(0, n->pktname.size() - 1), n->createdName.substr(0, n->createdName.size() - 1));
  }
  // With no directory flag and an empty name, there is no file name to form a temporary name from.
  EXPECT_FALSE(genFileName("", FlagAtomicCreation));
}

TEST(CreatePktFile, AtomicInDirectory) {
  ScratchDir d;
  // The trailing slash does not lead to a doubled slash in the generated name.
  auto pkt = CreatePktFile(d.path() + "/", FlagNameIsDir | FlagAtomicCreation, addr("1:23/456.7"), addr("1:23/456"),
                           march5(), "pw");
  ASSERT_TRUE(pkt) << pkt.error().message();
  const std::string final = (*pkt)->String();
  EXPECT_THAT(final, MatchesRegex(d.path() + "/[0-9a-f]{8}[.]pkt"));  // one slash before the file name
  std::string digits = final.substr(d.path().size() + 1, 8);
  // While the packet is open only the temporary file exists.
  EXPECT_THAT(listDir(d.path()), ElementsAre(digits + ".pk_"));
  EXPECT_TRUE((*pkt)->isOpen());

  ASSERT_TRUE((*pkt)->Close());
  EXPECT_THAT(listDir(d.path()), ElementsAre(digits + ".pkt"));
  EXPECT_EQ((*pkt)->String(), final);
  // Close renames the file to its final name and writes the 60 bytes; String() names the final
  // file both before and after.
  EXPECT_EQ(slurp(final).size(), 60u);
  struct stat st;
  ASSERT_EQ(::stat(final.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0600, 0600u);

  // A second Close does nothing.
  ASSERT_TRUE((*pkt)->Close());
  EXPECT_THAT(listDir(d.path()), ElementsAre(digits + ".pkt"));
  EXPECT_EQ(slurp(final).size(), 60u);
}

// The eight hex digits of a packet's final name.
std::uint32_t numberOf(const std::string& name) {
  // A final name ends in 8 hex digits plus ".pkt", 12 characters in all.
  return static_cast<std::uint32_t>(std::stoul(name.substr(name.size() - 12, 8), nullptr, 16));
}

TEST(CreatePktFile, TakenTemporaryNameIsLeftAlone) {
  ScratchDir d;
  auto first = CreatePktFile(d.path(), FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_TRUE(first) << first.error().message();
  const std::uint32_t n = numberOf((*first)->String());
  // The next names are taken by someone else's temporary files.
  for (std::uint32_t k : {n + 1, n + 2})
    ASSERT_TRUE(ftntest::writeFile(d / fmt::format("{:08x}.pk_", k), "someone else's"));
  auto pkt = CreatePktFile(d.path(), FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_TRUE(pkt) << pkt.error().message();
  // Numbers whose temporary name already exists are skipped, and those files are not touched.
  EXPECT_GT(numberOf((*pkt)->String()), n + 2);
  ASSERT_TRUE((*pkt)->Close());
  ASSERT_TRUE((*first)->Close());
  for (std::uint32_t k : {n + 1, n + 2}) EXPECT_EQ(slurp(d / fmt::format("{:08x}.pk_", k)), "someone else's");
  // Two foreign temporary files and two packets.
  EXPECT_EQ(listDir(d.path()).size(), 4u);
  EXPECT_EQ(slurp((*pkt)->String()).size(), 60u);
}

// Names come from the clock and rise with every packet, within a process
// and past the names an earlier run left ahead of the clock; a name far
// from the clock (another program's) is not followed.
TEST(CreatePktFile, NamesSortInCreationOrder) {
  ScratchDir d;
  // The clock in whole seconds is what names are numbered from.
  const auto clock = static_cast<std::uint32_t>(base::now().sec);
  // 300 s ahead counts as an earlier run's name; 10 days ahead counts as another program's.
  const std::string earlier = fmt::format("{:08x}.pkt", clock + 300);
  const std::string foreign = fmt::format("{:08x}.pkt", clock + 10 * 86400);
  ASSERT_TRUE(ftntest::writeFile(d / earlier, "an earlier run's"));
  ASSERT_TRUE(ftntest::writeFile(d / foreign, "another program's"));
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) {
    auto pkt = CreatePktFile(d.path(), FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"), march5(), "");
    ASSERT_TRUE(pkt) << pkt.error().message();
    ASSERT_TRUE((*pkt)->Close());
    names.push_back((*pkt)->String());
    EXPECT_THAT(names.back(), MatchesRegex(d.path() + "/[0-9a-f]{8}[.]pkt"));
  }
  // Numbering continues one past the earlier run's name: clock + 301.
  EXPECT_EQ(numberOf(names[0]), clock + 301);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // The foreign name is never followed, so every name stays below it.
  EXPECT_LT(names.back(), d / foreign);

  // Packets of other threads at once get names of their own, still rising
  // within each thread.
  std::vector<std::vector<std::string>> perThread(4);
  std::vector<std::thread> threads;
  for (auto& mine : perThread)
    threads.emplace_back([&d, &mine] {
      for (int i = 0; i < 20; ++i) {
        auto pkt = CreatePktFile(d.path(), FlagNameIsDir, addr("1:2/3"), addr("1:2/4"), march5(), "");
        if (!pkt || !(*pkt)->Close()) return;
        mine.push_back((*pkt)->String());
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all(names.begin(), names.end());
  for (const auto& mine : perThread) {
    EXPECT_EQ(mine.size(), 20u);
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    all.insert(mine.begin(), mine.end());
  }
  // 30 names from the first phase and 4 × 20 from the threads, all distinct.
  EXPECT_EQ(all.size(), 30u + 80u);
}

TEST(CreatePktFile, TakenFinalNameGetsTheNextName) {
  ScratchDir d;
  auto pkt = CreatePktFile(d.path(), FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_TRUE(pkt);
  const std::string first = (*pkt)->String();
  // Another file takes the final name while the packet is still open.
  ASSERT_TRUE(ftntest::writeFile(first, "already here"));
  // Close leaves that file alone and renames to the next free number instead; String() then
  // reports the new name.
  ASSERT_TRUE((*pkt)->Close());
  EXPECT_EQ(slurp(first), "already here");
  const std::string moved = (*pkt)->String();
  EXPECT_NE(moved, first);
  EXPECT_THAT(moved, MatchesRegex(d.path() + "/[0-9a-f]{8}[.]pkt"));
  EXPECT_EQ(slurp(moved).size(), 60u);
  EXPECT_EQ(listDir(d.path()).size(), 2u);  // no temporary file left
}

TEST(CreatePktFile, DirectoryWithoutAtomicCreation) {
  ScratchDir d;
  auto pkt = CreatePktFile(d.path(), FlagNameIsDir, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_TRUE(pkt);
  const std::string name = (*pkt)->String();
  // Without atomic creation the file exists under its final name while open.
  EXPECT_THAT(listDir(d.path()), ElementsAre(name.substr(d.path().size() + 1)));  // the final name at once
  ASSERT_TRUE((*pkt)->Close());
  EXPECT_THAT(listDir(d.path()), ElementsAre(name.substr(d.path().size() + 1)));
  EXPECT_EQ(slurp(name).size(), 60u);
}

TEST(CreatePktFile, ExistingFileByName) {
  ScratchDir d;
  const std::string name = d / "x.pkt";
  ASSERT_TRUE(ftntest::writeFile(name, std::string(500, 'z')));

  // FlagExcl refuses an existing file with "open <path>: " and the system error text, and leaves
  // its contents as they were.
  auto excl = CreatePktFile(name, FlagExcl, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_FALSE(excl);
  EXPECT_EQ(excl.error().message(), "open " + name + ": File exists");
  EXPECT_EQ(slurp(name), std::string(500, 'z'));

  // Without FlagExcl the file is emptied and reused.
  auto pkt = CreatePktFile(name, 0, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_TRUE(pkt);
  ASSERT_TRUE((*pkt)->Close());
  EXPECT_EQ(slurp(name).size(), 60u);
}

TEST(CreatePktFile, FileSystemErrors) {
  ScratchDir d;
  auto pkt = CreatePktFile(d / "missing", FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"),
                           march5(), "");
  ASSERT_FALSE(pkt);
  // A missing directory fails at the open of the temporary name, and the error keeps its errno.
  EXPECT_THAT(pkt.error().message(),
              MatchesRegex("open " + d.path() + "/missing/[0-9a-f]{8}[.]pk_: No such file or directory"));
  EXPECT_EQ(pkt.error().sysErrno(), ENOENT);

  // As with genFileName, an empty name with only atomic creation cannot be formed.
  auto empty = CreatePktFile("", FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"), march5(), "");
  EXPECT_FALSE(empty);
}

TEST(PktClose, WriteFailureIsReportedAndNothingMoves) {
  // /dev/full takes the open but fails every write with ENOSPC.
  auto pkt = CreatePktFile("/dev/full", 0, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_TRUE(pkt) << pkt.error().message();
  // The header is written at Close, so Close fails with the device error and the file ends up
  // closed.
  auto st = (*pkt)->Close();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "write /dev/full: No space left on device");
  EXPECT_FALSE((*pkt)->isOpen());
  // Once closed, Close has nothing left to do and succeeds.
  EXPECT_TRUE((*pkt)->Close());  // the file is closed: nothing more to do
}

TEST(PktClose, FailedMoveLeavesNoFinalName) {
  ScratchDir d;
  auto pkt = CreatePktFile(d.path(), FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"), march5(), "");
  ASSERT_TRUE(pkt);
  std::string tmp = (*pkt)->String();
  tmp.back() = '_';
  // Someone takes the temporary file away: the move cannot happen.
  ASSERT_EQ(::unlink(tmp.c_str()), 0);
  // The rename fails because the temporary file is gone, and the error names both paths. No file
  // is left under the final name either.
  auto st = (*pkt)->Close();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "rename " + tmp + " " + (*pkt)->String() + ": No such file or directory");
  EXPECT_TRUE(listDir(d.path()).empty());
}

// The destructor does not rename, so an unclosed packet stays under its temporary name.
TEST(Pkt, DestroyedWithoutCloseStaysUnderTemporaryName) {
  ScratchDir d;
  std::string final;
  {
    auto pkt = CreatePktFile(d.path(), FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"), march5(),
                             "");
    ASSERT_TRUE(pkt);
    final = (*pkt)->String();
  }
  std::string tmp = final;
  tmp.back() = '_';
  EXPECT_THAT(listDir(d.path()), ElementsAre(tmp.substr(d.path().size() + 1)));
}

// Eight threads each create 40 packets at once in one directory. Every name must be unique, and
// every file must hold its own message intact.
TEST(Pkt, ManyThreadsInOneDirectory) {
  ScratchDir d;
  constexpr int kThreads = 8, kPerThread = 40;
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto pkt = CreatePktFile(d.path(), FlagNameIsDir | FlagAtomicCreation, addr("1:2/3"), addr("1:2/4"),
                                 march5(), "");
        if (!pkt) {
          errors[t] = pkt.error().message();
          return;
        }
        (*pkt)->SetSync(false);
        Message m;
        m.FromAddr = addr("1:2/3");
        m.Subj = fmt::format("thread {} packet {}", t, i);
        // 'a' + t gives each thread its own fill letter; 3000 bytes is more than the write buffer
        // holds.
        m.Text = {std::string(3000, 'a' + t)};  // the buffer spills into the file
        (void)m.SetCharset("CP866");
        if (auto st = (*pkt)->WriteMessage(m); !st) {
          errors[t] = st.error().message();
          return;
        }
        if (auto st = (*pkt)->Close(); !st) {
          errors[t] = st.error().message();
          return;
        }
        names[t].push_back((*pkt)->String());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) ASSERT_EQ(errors[t], "") << "thread " << t;

  std::set<std::string> all;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string& n = names[t][i];
      EXPECT_TRUE(all.insert(n).second) << "name used twice: " << n;
      std::string body = slurp(n);
      // Each packet holds its own message, whole: nothing was overwritten.
      EXPECT_NE(body.find(fmt::format("thread {} packet {}", t, i)), std::string::npos) << n;
      // The last body line's CR, the message's closing zero, then the two-byte packet terminator.
      EXPECT_EQ(body.substr(body.size() - 4), std::string("\r\0\0\0", 4)) << n;
    }
  }
  // Atomic creation leaves no temporary files behind: only the 320 packets remain.
  EXPECT_EQ(listDir(d.path()).size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace ftn
