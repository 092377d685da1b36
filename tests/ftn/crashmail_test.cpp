// Interoperability: packets written by the library are tossed by the real
// crashmail tosser into JAM message bases, and read back from there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>

#include "base/utf8.h"
#include "ftn/cp866.h"
#include "ftn/pkt.h"
#include "tests/ftn/scratch.h"
#include "tests/support/crashmail.h"

namespace ftn {
namespace {

using qvtest::Crashmail;
using qvtest::JamMessage;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

FtnAddr addr(const char* s) { return NewFtnAddr(s).value(); }

std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, base::utf8::prefixBytes(s, n))); }

struct Article {
  std::string from, subj, echo, guid;
  std::vector<std::string> body;
};

// Composes a message the way the gateway does.
Message compose(const Article& a, const FtnAddr& fromAddr, const FtnAddr& toAddr, const base::Time& when) {
  Message m;
  m.FromName = a.from;
  m.FromAddr = fromAddr;
  m.ToName = "All";
  m.ToAddr = toAddr;
  m.Datetime = when;
  m.Subj = a.subj;
  m.Echo = a.echo;
  m.Text = a.body;
  m.GenMsgIdFromString(a.guid);
  m.SetPid("quorvane", "v0.3", "");
  EXPECT_TRUE(m.SetCharset("CP866"));
  m.SetTzutc();
  m.SetTearLine("quorvane");
  m.SetOrigin("RSS Robot at the test station");
  m.AppendSeenbyAndPath();
  return m;
}

// Writes one packet holding `msgs` into `dir`; returns its final name.
std::string writePacket(const std::string& dir, const FtnAddr& orig, const FtnAddr& dest, const std::string& pw,
                        const std::vector<Message>& msgs) {
  auto pkt = CreatePktFile(dir, FlagNameIsDir | FlagAtomicCreation, orig, dest, base::now(), pw);
  EXPECT_TRUE(pkt) << pkt.error().message();
  if (!pkt) return "";
  for (const Message& m : msgs) EXPECT_TRUE((*pkt)->WriteMessage(m));
  EXPECT_TRUE((*pkt)->Close());
  return (*pkt)->String();
}

std::string lastElement(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// What the tosser should have stored for `m`: names and subject cut and in
// CP866, the body without the SEEN-BY and PATH lines (stored apart).
void expectStored(const JamMessage& j, const Message& m) {
  SCOPED_TRACE("message " + m.Subj);
  EXPECT_EQ(j.from(), toCp866(cut(m.FromName, 35)));
  EXPECT_EQ(j.to(), toCp866(cut(m.ToName, 35)));
  EXPECT_EQ(j.subject(), toCp866(cut(m.Subj, 71)));
  EXPECT_EQ(j.msgid(), *m.Headers.Get("MSGID"));
  EXPECT_EQ(j.pid(), "quorvane v0.3");
  EXPECT_EQ(j.origAddr(), m.FromAddr.String());  // taken from the origin line
  EXPECT_THAT(j.kludges(), Contains("CHRS: CP866 2"));
  EXPECT_THAT(j.kludges(), Contains("TZUTC: " + *m.Headers.Get("TZUTC")));
  std::vector<std::string> want;
  for (const std::string& line : m.Text)
    if (!line.starts_with("SEEN-BY: ") && !line.starts_with("\x01PATH: ")) want.push_back(toCp866(line));
  EXPECT_THAT(j.lines(), ElementsAreArray(want));
  // Our SEEN-BY and PATH entry, and the tosser's own address added to both.
  for (std::uint16_t id : {qvtest::kJamSeenBy2d, qvtest::kJamPath2d}) {
    auto nn = qvtest::netNodes(j.fields(id));
    EXPECT_THAT(nn, Contains(m.FromAddr.String2d())) << id;
    EXPECT_THAT(nn, Contains("5020/1")) << id;
  }
}

class CrashmailInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    auto cm = Crashmail::Create({.aka = "2:5020/1", .nodes = {{"2:5020/1.7", ""}, {"2:5020/42", "SeCrEt"}}});
    ASSERT_TRUE(cm) << cm.error().message();
    cm_ = std::move(*cm);
  }

  Crashmail::TossResult toss() {
    auto r = cm_->Toss();
    EXPECT_TRUE(r) << r.error().message();
    if (!r) return {};
    EXPECT_EQ(r->status, 0) << r->output;
    return *r;
  }

  std::vector<JamMessage> area(const char* name) {
    auto msgs = cm_->ReadArea(name);
    EXPECT_TRUE(msgs) << msgs.error().message() << "\n" << cm_->Log();
    return msgs ? *msgs : std::vector<JamMessage>{};
  }

  const FtnAddr boss = addr("2:5020/1");
  const FtnAddr point = addr("2:5020/1.7");
  const FtnAddr node = addr("2:5020/42");
  const base::Time when = base::fromCivil(2024, 3, 5, 14, 7, 9, 0, 3 * 3600, "MSK");
  std::unique_ptr<Crashmail> cm_;
};

TEST_F(CrashmailInterop, PacketsAreTossedIntoTheirAreas) {
  const std::string longName = "Робот новостей с очень длинным именем отправителя, больше 35";
  const std::string longSubj =
      "Очень длинная тема сообщения: " + std::string(60, '=') + " и хвост, который будет обрезан";
  const std::vector<Article> news = {
      {"RSS Robot", "Hello, world", "news.test", "guid-1", {"First article.", "", "https://example.com/1"}},
      {longName, longSubj, "news.test", "guid-2",
       {"Кириллица: Съешь же ещё этих мягких французских булок, да выпей чаю.", "Ёё №5 ░▒▓ ╔═╗",
        "", "https://example.com/2"}},
      {"Emoji 😀 “quoted” 中文", "Не CP866: 😀 ✓ € “”", "news.test", "guid-3",
       {"Символы вне кодовой страницы: 😀 ✓ € “” 中文 é", std::string(300, 'w'), "", "https://example.com/3"}},
  };
  const std::vector<Article> tech = {
      {"Tech Bot", "Kernel release", "Tech.News", "guid-4", {"Linux 9.9 is out.", "", "https://example.com/4"}},
      {"Tech Bot", "Второе", "Tech.News", "guid-5", {"-----", "table row", "", "https://example.com/5"}},
  };

  std::vector<Message> newsMsgs, techMsgs;
  for (const Article& a : news) newsMsgs.push_back(compose(a, point, boss, when));
  for (const Article& a : tech) techMsgs.push_back(compose(a, node, boss, when));

  // Several messages in one packet from a point; two packets from a node
  // that has a packet password (the tosser compares it without case).
  std::string p1 = writePacket(cm_->inbound(), point, boss, "", newsMsgs);
  std::string p2 = writePacket(cm_->inbound(), node, boss, "secret", {techMsgs[0]});
  std::string p3 = writePacket(cm_->inbound(), node, boss, "SECRET", {techMsgs[1]});
  std::vector<std::pair<std::string, std::string>> copies;
  for (const std::string& p : {p1, p2, p3}) copies.emplace_back(lastElement(p), ftntest::slurp(p));

  auto r = toss();
  EXPECT_THAT(r.output, HasSubstr("Imported messages:      5"));
  EXPECT_THAT(r.output, HasSubstr("Duplicate messages:      0"));
  EXPECT_THAT(cm_->InboundFiles(), IsEmpty()) << cm_->Log();  // nothing left behind as bad

  // Messages of one packet keep their order; packets are tossed in any order.
  auto stored = area("NEWS.TEST");
  ASSERT_EQ(stored.size(), newsMsgs.size());
  for (std::size_t i = 0; i < stored.size(); ++i) expectStored(stored[i], newsMsgs[i]);
  auto storedTech = area("TECH.NEWS");
  ASSERT_EQ(storedTech.size(), techMsgs.size());
  for (const Message& m : techMsgs) {
    auto it = std::find_if(storedTech.begin(), storedTech.end(),
                           [&](const JamMessage& j) { return j.msgid() == *m.Headers.Get("MSGID"); });
    ASSERT_NE(it, storedTech.end()) << m.Subj;
    expectStored(*it, m);
  }

  // Readers see the texts as written, converted back from CP866.
  EXPECT_EQ(qvtest::cp866ToUtf8(stored[1].from()), cut(longName, 35));
  EXPECT_EQ(qvtest::cp866ToUtf8(stored[2].subject()), "Не CP866: \x1A \x1A \x1A \x1A\x1A");

  // The same packets again: every message is caught as a duplicate.
  for (const auto& [name, body] : copies) ASSERT_TRUE(ftntest::writeFile(cm_->inbound() + "/" + name, body));
  r = toss();
  EXPECT_THAT(r.output, HasSubstr("Duplicate messages:      5"));
  EXPECT_EQ(area("NEWS.TEST").size(), newsMsgs.size());
  EXPECT_EQ(area("TECH.NEWS").size(), techMsgs.size());
  auto bad = area("BAD");
  ASSERT_EQ(bad.size(), 5u);
  for (const JamMessage& j : bad) EXPECT_THAT(j.text, HasSubstr("Duplicate message"));
}

TEST_F(CrashmailInterop, OtherCharacterSetsAreStoredAsWritten) {
  // A LATIN-1 echo with transliteration and a UTF-8 echo: the tosser stores
  // the bytes and the CHRS line as written; tossed again, both are duplicates.
  const Article a{"Müller & Café", "Grüße – “Straße”", "de.news", "guid-de", {"Ärger über 5 € …", "", "https://e/1"}};
  Message latin = compose(a, point, boss, when);
  ASSERT_TRUE(latin.SetCharset("LATIN-1"));
  latin.Transliterate = true;
  Message utf = compose({a.from, a.subj, "utf.news", "guid-utf", a.body}, point, boss, when);
  ASSERT_TRUE(utf.SetCharset("UTF-8"));
  std::string p = writePacket(cm_->inbound(), point, boss, "", {latin, utf});
  const std::string copy = ftntest::slurp(p);

  auto r = toss();
  EXPECT_THAT(r.output, HasSubstr("Imported messages:      2"));
  EXPECT_THAT(cm_->InboundFiles(), IsEmpty()) << cm_->Log();
  auto de = area("DE.NEWS");
  ASSERT_EQ(de.size(), 1u);
  EXPECT_EQ(de[0].from(), "M\xFCller & Caf\xE9");
  EXPECT_EQ(de[0].subject(), "Gr\xFC\xDF" "e - \"Stra\xDF" "e\"");
  EXPECT_THAT(de[0].kludges(), Contains("CHRS: LATIN-1 2"));
  EXPECT_THAT(de[0].lines(), Contains("\xC4rger \xFC" "ber 5 EUR ..."));
  auto u = area("UTF.NEWS");
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].subject(), a.subj);
  EXPECT_THAT(u[0].kludges(), Contains("CHRS: UTF-8 4"));
  EXPECT_THAT(u[0].lines(), Contains(a.body[0]));

  ASSERT_TRUE(ftntest::writeFile(cm_->inbound() + "/" + lastElement(p), copy));
  r = toss();
  EXPECT_THAT(r.output, HasSubstr("Duplicate messages:      2"));
  EXPECT_EQ(area("DE.NEWS").size(), 1u);
}

TEST_F(CrashmailInterop, WrongPasswordIsRefused) {
  Message m = compose({"Bot", "s", "news.test", "g", {"b"}}, node, boss, when);
  std::string p = writePacket(cm_->inbound(), node, boss, "wrong", {m});
  toss();
  EXPECT_THAT(cm_->Log(), HasSubstr("Wrong password"));
  EXPECT_FALSE(cm_->ReadArea("NEWS.TEST"));
  EXPECT_THAT(cm_->InboundFiles(), ElementsAre(lastElement(p) + ".bad"));
}

// The guide's configuration checks the destination: a packet for another
// node (a wrong to_addr) is refused, not tossed as if it were ours.
TEST_F(CrashmailInterop, PacketForAnotherNodeIsRefused) {
  Message m = compose({"Bot", "s", "news.test", "g", {"b"}}, point, addr("2:5020/2"), when);
  std::string p = writePacket(cm_->inbound(), point, addr("2:5020/2"), "", {m});
  toss();
  EXPECT_THAT(cm_->Log(), HasSubstr("not to me"));
  EXPECT_FALSE(cm_->ReadArea("NEWS.TEST"));
  EXPECT_THAT(cm_->InboundFiles(), ElementsAre(lastElement(p) + ".bad"));
}

TEST(CrashmailGuide, ConfigurationIsCompleteInTheGuide) {
  auto cfg = qvtest::guideCrashmailConfig();
  ASSERT_TRUE(cfg) << cfg.error().message();
  for (const char* key : {"SYSOP ", "LOGFILE ", "STATSFILE ", "DUPEFILE ", "DUPEMODE ", "AKA ", "INBOUND ",
                          "OUTBOUND ", "TEMPDIR ", "CREATEPKTDIR ", "PACKETDIR ", "CHECKPKTDEST", "NODE ",
                          "NETMAIL ", "AREA \"BAD\" ", "AREA \"DEFAULT\" "})
    EXPECT_THAT(*cfg, HasSubstr("\n" + std::string(key))) << key;
}

TEST_F(CrashmailInterop, TemporaryNameIsNotTossed) {
  Message m = compose({"Bot", "s", "news.test", "g", {"b"}}, point, boss, when);
  auto pkt = CreatePktFile(cm_->inbound(), FlagNameIsDir | FlagAtomicCreation, point, boss, base::now(), "");
  ASSERT_TRUE(pkt);
  ASSERT_TRUE((*pkt)->WriteMessage(m));
  toss();  // the open packet is still a ".pk_" file: left alone
  EXPECT_FALSE(cm_->ReadArea("NEWS.TEST"));
  ASSERT_TRUE((*pkt)->Close());
  toss();
  EXPECT_EQ(area("NEWS.TEST").size(), 1u);
}

}  // namespace
}  // namespace ftn
