/*
 * Checks how a packet file writes Messages. Each packed message is a 34-byte fixed part, three
 * zero-terminated strings (to, from, subject), then text lines each ended by CR, and a closing
 * zero. writePacket writes messages through a real packet in a scratch directory and returns only
 * the message bytes. unpack takes one message apart at an offset, and its size lets a caller step
 * to the next message. The cases cover the fixed part, cutting and code page conversion of names,
 * the area and kludge lines, bodies larger than the buffer, refusals, and write errors that stick.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "ftn/cp866.h"
#include "ftn/pkt.h"
#include "tests/ftn/scratch.h"

namespace ftn {
namespace {

using ftntest::ScratchDir;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

FtnAddr addr(const char* s) { return NewFtnAddr(s).value(); }

// One packed message taken apart.
struct Packed {
  std::string fixed;  // 34 bytes
  std::string to, from, subj;
  std::vector<std::string> lines;  // the text up to the closing zero, split at CR
  std::size_t size = 0;            // bytes taken, closing zero included
};

// Reads, in order: 34 fixed bytes, the three strings up to their zeros, then the text up to the
// next zero, split at CR.
Packed unpack(const std::string& b, std::size_t at = 0) {
  Packed p;
  std::size_t i = at;
  p.fixed = b.substr(i, 34);
  i += 34;
  // To, from and subject appear in this order in a packed message.
  for (std::string* s : {&p.to, &p.from, &p.subj}) {
    std::size_t z = b.find('\0', i);
    *s = b.substr(i, z - i);
    i = z + 1;
  }
  std::size_t z = b.find('\0', i);
  std::string text = b.substr(i, z - i);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t cr = text.find('\r', start);
    p.lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  // The text is either empty or ends in CR, so every line, the last one included, was closed by a
  // CR.
  EXPECT_TRUE(text.empty() || text.back() == '\r');
  // The count runs from at through the closing zero, so the next message starts at at + size.
  p.size = z + 1 - at;
  return p;
}

// Writes the messages into a packet and returns the bytes between the
// 58-byte header and the two-byte terminator.
std::string writePacket(const std::vector<Message>& msgs) {
  ScratchDir d;
  // Flag 0 makes the name a plain file name. The packet's own addresses play no part in the
  // message bytes checked here.
  auto pkt = CreatePktFile(d / "m.pkt", 0, addr("1:23/456.7"), addr("1:23/456"), base::now(), "");
  EXPECT_TRUE(pkt);
  if (!pkt) return "";
  (*pkt)->SetSync(false);
  for (const Message& m : msgs) EXPECT_TRUE((*pkt)->WriteMessage(m));
  EXPECT_TRUE((*pkt)->Close());
  std::string all = ftntest::slurp(d / "m.pkt");
  // An empty message list or a closed packet always ends in two zero bytes.
  EXPECT_EQ(all.substr(all.size() - 2), std::string(2, '\0'));
  // Drops the 58 header bytes and the 2 terminator bytes, 60 in all.
  return all.substr(58, all.size() - 60);
}

// Fills every field that the fixed part and the strings use, and chooses CP866, since WriteMessage
// refuses a message that has no character set.
Message basic() {
  Message m;
  m.FromName = "RSS Robot";
  m.FromAddr = addr("1:23/456.7");
  m.ToName = "All";
  m.ToAddr = addr("1:23/456");
  m.Datetime = base::fromCivil(2024, 3, 5, 14, 7, 9, 0, 3 * 3600, "MSK");
  m.Subj = "Hello";
  m.Echo = "news.test";
  (void)m.SetCharset("CP866");
  return m;
}

// The fixed part ends in a 20-byte date field: the text "05 Mar 24  14:07:09" with two spaces
// before the time, then a zero.
TEST(WriteMessage, Specimen) {
  Message m = basic();
  m.Text = {"Body line", "", "https://example.com/a"};
  m.GenMsgIdFromString("guid");
  m.SetPid("quorvane", "v0.3", "");
  m.SetTzutc();
  m.SetTearLine("quorvane");
  m.SetOrigin("RSS Robot");
  m.AppendSeenbyAndPath();
  std::string b = writePacket({m});
  Packed p = unpack(b);
  EXPECT_EQ(p.size, b.size());
  EXPECT_EQ(p.fixed, ftntest::hexBytes("02 00 C8 01 C8 01 17 00 17 00 00 00 00 00") + "05 Mar 24  14:07:09" +
                         std::string(1, '\0'));
  EXPECT_EQ(p.to, "All");
  EXPECT_EQ(p.from, "RSS Robot");
  EXPECT_EQ(p.subj, "Hello");
  ASSERT_GE(p.lines.size(), 5u);
  // The area line comes first, with the echo name upper-cased.
  EXPECT_EQ(p.lines[0], "AREA:NEWS.TEST");
  // The kludge lines, in any order.
  EXPECT_THAT(std::vector<std::string>(p.lines.begin() + 1, p.lines.begin() + 5),
              UnorderedElementsAre("\x01MSGID: " + *m.Headers.Get("MSGID"), "\x01PID: quorvane v0.3",
                                   "\x01" "CHRS: CP866 2", "\x01TZUTC: 0300"));
  // After the four kludges, the body and its tail appear exactly as Text held them.
  EXPECT_THAT(std::vector<std::string>(p.lines.begin() + 5, p.lines.end()),
              ElementsAre("Body line", "", "https://example.com/a", "", "--- quorvane",
                          " * Origin: RSS Robot (1:23/456.7)", "SEEN-BY: 23/456", "\x01PATH: 23/456"));
}

// The attribute bits and the addresses change the fixed part, so only the fixed part is compared.
TEST(WriteMessage, FixedHeaderFields) {
  Message m = basic();
  m.FromAddr = addr("2:5020/1.7");  // a point: net and node of its node, no FFFF
  m.ToAddr = addr("3:100/200.5");
  m.Attribute = MsgPrivate | MsgLocal;
  m.Datetime = base::fromCivil(2009, 12, 1, 3, 4, 5, 0, -5 * 3600, "EST");  // written in its own zone
  Packed p = unpack(writePacket({m}));
  EXPECT_EQ(p.fixed, ftntest::hexBytes("02 00 01 00 C8 00 9C 13 64 00 01 01 00 00") + "01 Dec 09  03:04:05" +
                         std::string(1, '\0'));
}

// To and from keep at most 35 characters and the subject 71, counted before conversion to the
// one-byte code page. A valid character the page lacks becomes one 0x1A. Each byte of a broken
// UTF-8 sequence becomes its own 0x1A, so "\xE2\x82" gives two.
TEST(WriteMessage, NamesAndSubjectAreCutAndConverted) {
  struct Case {
    const char* what;
    std::string to, from, subj;
    std::string wantTo, wantFrom, wantSubj;
  };
  // 100 two-byte characters, 200 bytes of input.
  const std::string cyr100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "Ж";
    return s;
  }();
  const Case cases[] = {
      {"40-character name keeps 35", std::string(40, 'n'), "f", "s", std::string(35, 'n'), "f", "s"},
      {"35 characters kept whole", "t", std::string(35, 'f'), "s", "t", std::string(35, 'f'), "s"},
      {"100 Cyrillic characters of subject keep 71", "t", "f", cyr100, "t", "f", std::string(71, '\x86')},
      {"Cyrillic name", "Всем", "Робот", "Тема", "\x82\xE1\xA5\xAC", "\x90\xAE\xA1\xAE\xE2", "\x92\xA5\xAC\xA0"},
      {"characters outside the code page", "x😀", "中y", "“q”", "x\x1A", "\x1Ay", "\x1Aq\x1A"},
      {"invalid bytes", "\xFF", "a\xC3", "\xE2\x82", "\x1A", "a\x1A", "\x1A\x1A"},
      {"empty", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    Message m = basic();
    m.ToName = c.to;
    m.FromName = c.from;
    m.Subj = c.subj;
    Packed p = unpack(writePacket({m}));
    EXPECT_EQ(p.to, c.wantTo) << c.what;
    EXPECT_EQ(p.from, c.wantFrom) << c.what;
    EXPECT_EQ(p.subj, c.wantSubj) << c.what;
  }
}

// With UTF-8 chosen, text and names pass through unconverted, and names are cut to 35 bytes
// without splitting a character. Each "Äé" pair is 4 bytes, so 8 pairs and one more "Ä" make 34
// bytes, and the next "é" would need 36.
TEST(WriteMessage, OtherCharacterSetsCutNamesByBytes) {
  const std::string name40 = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "Äé";
    return s;
  }();
  Message m = basic();
  m.FromName = name40;
  m.Subj = "Café “x”";
  m.Text = {"Grüße – ok"};
  ASSERT_TRUE(m.SetCharset("UTF-8"));
  Packed p = unpack(writePacket({m}));
  // 35 bytes at most, never half a character: 17 two-byte characters.
  EXPECT_EQ(p.from, name40.substr(0, 34));
  EXPECT_EQ(p.subj, "Café “x”");
  EXPECT_THAT(p.lines, ::testing::Contains("Grüße – ok"));
  EXPECT_THAT(p.lines, ::testing::Contains("\x01" "CHRS: UTF-8 4"));

  ASSERT_TRUE(m.SetCharset("LATIN-1"));
  // With Transliterate set, characters Latin-1 lacks are given ASCII look-alikes: curly quotes
  // become '"' and the en dash becomes '-'.
  m.Transliterate = true;
  p = unpack(writePacket({m}));
  // Each pair is two one-byte characters in Latin-1. 18 pairs make 36 bytes, and 35 bytes are
  // kept, which ends on a whole character.
  EXPECT_EQ(p.from, std::string(35, ' ').replace(0, 35, [&] {
    std::string s;
    for (int i = 0; i < 18; ++i) s += "\xC4\xE9";
    return s.substr(0, 35);
  }()));
  EXPECT_EQ(p.subj, "Caf\xE9 \"x\"");
  EXPECT_THAT(p.lines, ::testing::Contains("Gr\xFC\xDF" "e - ok"));
  EXPECT_THAT(p.lines, ::testing::Contains("\x01" "CHRS: LATIN-1 2"));
}

// With no echo there is no area line, and with Headers cleared there are no kludges. Yet charmap
// is still set, so the body is still converted and the emoji becomes 0x1A. A leading empty line
// survives as an empty line.
TEST(WriteMessage, AreaKludgesAndBody) {
  Message m = basic();
  m.Echo = "";
  m.Headers = HeaderTable();  // the code page stays chosen
  m.Text = {"", "Привет 😀", "x"};
  Packed p = unpack(writePacket({m}));
  // No area line and no kludges: the body follows the subject's zero byte.
  EXPECT_THAT(p.lines, ElementsAre("", "\x8F\xE0\xA8\xA2\xA5\xE2 \x1A", "x"));

  // The echo name is upper-cased, Cyrillic included, and written without conversion. A kludge is
  // written as 0x01, its name, ": " and its value. An empty Text adds no body lines.
  m.Echo = "Ru.Новости_x";
  m.Text = {};
  m.Headers.Set("X", "raw текст");  // kludges are not converted
  p = unpack(writePacket({m}));
  EXPECT_THAT(p.lines, ElementsAre("AREA:RU.НОВОСТИ_X", "\x01X: raw текст"));
}

// The first message carries about 14000 bytes of converted text, so writing it goes past the
// writer's buffer. The second message must still start right after the first message's zero.
TEST(WriteMessage, MessagesFollowEachOtherAndSpanTheBuffer) {
  Message a = basic();
  std::string longCyr;
  for (int i = 0; i < 5000; ++i) longCyr += "ю";  // 10000 bytes in, 5000 out
  a.Text = {longCyr, std::string(9000, 'z')};
  Message b = basic();
  b.Subj = "second";
  b.Text = {"end"};
  std::string bytes = writePacket({a, b});
  Packed pa = unpack(bytes);
  // basic() sets CHRS as its only kludge, hence four lines.
  ASSERT_EQ(pa.lines.size(), 4u);  // AREA, CHRS, the two body lines
  EXPECT_EQ(pa.lines[2], std::string(5000, '\xEE'));
  EXPECT_EQ(pa.lines[3], std::string(9000, 'z'));
  Packed pb = unpack(bytes, pa.size);  // the second's header starts right after the first's zero byte
  // Every packed message begins with these two bytes, as the Specimen's fixed part does.
  EXPECT_EQ(pb.fixed.substr(0, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(pb.subj, "second");
  EXPECT_EQ(pa.size + pb.size, bytes.size());
}

// A message without a character set is refused before any of it is written: the closed file holds
// only the 60 bytes of header and terminator. After Close, every write is refused with the path in
// the message.
TEST(WriteMessage, Refusals) {
  ScratchDir d;
  auto pkt = CreatePktFile(d / "m.pkt", 0, addr("1:2/3"), addr("1:2/4"), base::now(), "");
  ASSERT_TRUE(pkt);
  Message noCharset;
  auto st = (*pkt)->WriteMessage(noCharset);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "message has no character set: SetCharset was not called");
  ASSERT_TRUE((*pkt)->Close());
  EXPECT_EQ(ftntest::slurp(d / "m.pkt").size(), 60u);  // nothing of it was written
  st = (*pkt)->WriteMessage(basic());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "write " + (d / "m.pkt") + ": packet is closed");
}

TEST(WriteMessage, WriteErrorSticks) {
  // /dev/full accepts the open but fails every write with ENOSPC.
  auto pkt = CreatePktFile("/dev/full", 0, addr("1:2/3"), addr("1:2/4"), base::now(), "");
  ASSERT_TRUE(pkt);
  Message m = basic();
  m.Text = {std::string(1000, 'x')};
  base::Status st;
  int written = 0;
  while ((st = (*pkt)->WriteMessage(m)) && written < 10) ++written;
  ASSERT_FALSE(st);
  EXPECT_EQ(written, 3);  // the fourth message overflows the buffer
  EXPECT_EQ(st.error().message(), "write /dev/full: No space left on device");
  // The first write error is kept: later writes, and Close, fail with it as well.
  auto again = (*pkt)->WriteMessage(basic());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), st.error().message());
  EXPECT_FALSE((*pkt)->Close());
}

}  // namespace
}  // namespace ftn
