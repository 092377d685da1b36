/*
 * Checks FTN address parsing with case tables run through ftn::NewFtnAddr. The tables cover the
 * split into zone, net, node, point and domain, and how loosely written input is normalised. They
 * also cover the range check on each number, the exact error texts, and the shorter string forms
 * and equality.
 */
#include <gtest/gtest.h>

#include "ftn/ftnaddr.h"

namespace {

TEST(FtnAddr, Splits) {
  struct Case {
    const char* in;
    int zone, net, node, point;
    const char* domain;
    const char* str;
  } cases[] = {
      {"1:23/456", 1, 23, 456, 0, "", "1:23/456"},
      {"1:23/456.7", 1, 23, 456, 7, "", "1:23/456.7"},
      {"1:23/456.7@othernet", 1, 23, 456, 7, "othernet", "1:23/456.7@othernet"},
      {"1:23/456@othernet", 1, 23, 456, 0, "othernet", "1:23/456@othernet"},
      {"1:23/456othernet", 1, 23, 456, 0, "othernet", "1:23/456@othernet"},
      {"1:23/456.", 1, 23, 456, 0, "", "1:23/456"},
      {"1:23/456@", 1, 23, 456, 0, "", "1:23/456"},
      {"1:23/456.7x", 1, 23, 456, 7, "x", "1:23/456.7@x"},
      {"0:0/0", 0, 0, 0, 0, "", "0:0/0"},
      {"001:023/0456", 1, 23, 456, 0, "", "1:23/456"},
      {"1:23/456.0", 1, 23, 456, 0, "", "1:23/456"},
      {"1:32767/32767.32767", 1, 32767, 32767, 32767, "", "1:32767/32767.32767"},
      {"2:5020/1@fidonet_", 2, 5020, 1, 0, "fidonet_", "2:5020/1@fidonet_"},
  };
  // Leading zeros, a trailing "." or "@", point 0 and a domain without "@" all parse. String()
  // prints the normalised form and leaves out point 0 and an empty domain.
  for (const auto& c : cases) {
    auto a = ftn::NewFtnAddr(c.in);
    ASSERT_TRUE(a) << c.in << ": " << a.error().message();
    EXPECT_EQ(a->Zone, c.zone) << c.in;
    EXPECT_EQ(a->Net, c.net) << c.in;
    EXPECT_EQ(a->Node, c.node) << c.in;
    EXPECT_EQ(a->Point, c.point) << c.in;
    EXPECT_EQ(a->Domain, c.domain) << c.in;
    EXPECT_EQ(a->String(), c.str) << c.in;
  }
}

TEST(FtnAddr, GreedySplitStillRangeChecked) {
  // The node group takes five digits and the rest falls to the point (and
  // then the domain); each part still has to be within 0..32767.
  auto b = ftn::NewFtnAddr("1:23/456789");
  // "456789" splits into node "45678" and point "9". The node is over 32767, so the error names
  // the node group.
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message(),
            R"(FTN address "1:23/456789": cannot parse node number: parsing "45678": value out of range)");
  auto c = ftn::NewFtnAddr("1:23/12345678901");
  ASSERT_FALSE(c);
  // Here node 12345 is in range but point "67890" is not; the final "1" would have become the
  // domain.
  EXPECT_EQ(c.error().message(),
            R"(FTN address "1:23/12345678901": cannot parse point number: parsing "67890": value out of range)");
  auto d = ftn::NewFtnAddr("1:23/3276712");  // node 32767, point 12
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->String(), "1:23/32767.12");
}

TEST(FtnAddr, Errors) {
  // Every mismatch message ends with this quoted regular expression, backslashes escaped. The zone
  // allows at most four digits and the domain at most eight word characters.
  const std::string pattern = R"("^(\\d{1,4}):(\\d{1,5})/(\\d{1,5})[.]?(\\d{1,5})?@?(\\w{1,8})?$")";
  struct Case {
    std::string in, want;
  } cases[] = {
      {"1:40000/1", R"(FTN address "1:40000/1": cannot parse network number: parsing "40000": value out of range)"},
      {"1:1/32768", R"(FTN address "1:1/32768": cannot parse node number: parsing "32768": value out of range)"},
      {"1:1/1.99999", R"(FTN address "1:1/1.99999": cannot parse point number: parsing "99999": value out of range)"},
      {"12345:1/1", R"(FTN address "12345:1/1" did not match the pattern )" + pattern},
      {"1:23/456@othernet9", R"(FTN address "1:23/456@othernet9" did not match the pattern )" + pattern},
      {"1:23/456.7.8", R"(FTN address "1:23/456.7.8" did not match the pattern )" + pattern},
      {"1:23/456\n", R"(FTN address "1:23/456\n" did not match the pattern )" + pattern},
      {" 1:23/456", R"(FTN address " 1:23/456" did not match the pattern )" + pattern},
      {"1:23/456@a-b", R"(FTN address "1:23/456@a-b" did not match the pattern )" + pattern},
      {"1:23/456@a.b", R"(FTN address "1:23/456@a.b" did not match the pattern )" + pattern},
      {"", R"(FTN address "" did not match the pattern )" + pattern},
      {"１:23/456", R"(FTN address "１:23/456" did not match the pattern )" + pattern},  // non-ASCII digit
  };
  // The first three cases match the pattern but fail the range check. The rest fail the pattern
  // itself: five zone digits, a nine-character domain, a second point, a trailing newline or
  // leading space, a hyphen or dot in the domain, an empty string, or a full-width digit.
  for (const auto& c : cases) {
    auto a = ftn::NewFtnAddr(c.in);
    ASSERT_FALSE(a) << c.in;
    EXPECT_EQ(a.error().message(), c.want);
  }
}

TEST(FtnAddr, FormsAndEquality) {
  auto a = ftn::NewFtnAddr("1:23/456.7@othernet");
  ASSERT_TRUE(a);
  // String4d drops the domain, and String2d keeps only net/node.
  EXPECT_EQ(a->String4d(), "1:23/456.7");
  EXPECT_EQ(a->String2d(), "23/456");
  ftn::FtnAddr zero;
  EXPECT_EQ(zero.String(), "0:0/0");
  EXPECT_EQ(zero.String2d(), "0/0");
  EXPECT_TRUE(zero.isZero());
  // A default FtnAddr equals a parsed "0:0/0", an explicit point 0 equals no point, and domains
  // compare case-sensitively.
  EXPECT_EQ(*ftn::NewFtnAddr("0:0/0"), zero);
  EXPECT_EQ(*ftn::NewFtnAddr("1:23/456.0"), *ftn::NewFtnAddr("1:23/456"));
  EXPECT_FALSE(*ftn::NewFtnAddr("1:23/456@a") == *ftn::NewFtnAddr("1:23/456@A"));
}

}  // namespace
