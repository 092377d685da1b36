// The fault an invalid echo name is named by in the hint after its error.
#include <gtest/gtest.h>

#include "app/config/echo_name.h"

namespace {

TEST(EchoName, TheFirstFaultIsNamedWithItsColumn) {
  struct Case {
    std::string echo, fault;
  };
  for (const Case& c : {Case{"NEWS.LINUX", ""}, Case{std::string(60, 'A'), ""},
                        Case{"NEWS LINUX", "a blank at column 5"}, Case{"NEWS\tX", "a control character (09) at column 5"},
                        Case{"DEL\x7F", "a control character (7F) at column 4"},
                        Case{"ПРИВЕТ", "the byte D0 (not ASCII) at column 1"},
                        Case{std::string(61, 'A'), "61 bytes, 1 more than 60"},
                        Case{std::string(70, 'A') + " ", "a blank at column 71"}})
    EXPECT_EQ(app::echoNameFault(c.echo), c.fault) << c.echo;
}

}  // namespace
