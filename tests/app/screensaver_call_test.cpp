/*
 * Checks how a command line is read as a screensaver start: the mode it asks for, the window it
 * names and how many arguments that took. Read hands a list to ReadScreensaverCall, and the table
 * compares the three fields of the result. A second test feeds calls whose window is missing or
 * malformed and expects UsageError. The last looks at file names alone, where a .scr ending in
 * either letter case decides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/screensaver_call.hpp"

namespace dotsphere::app {
namespace {

ScreensaverCall Read(const std::vector<const char*>& arguments) { return ReadScreensaverCall(arguments); }

struct CallCase {
  std::vector<const char*> arguments;
  ScreensaverMode mode;
  std::uint64_t window;
  std::size_t taken;  // the rest are options
};

class ScreensaverCalls : public testing::TestWithParam<CallCase> {};

// Windows' own forms, and those that other programs that start screensavers write.
TEST_P(ScreensaverCalls, AreReadInEachOfTheirForms) {
  const ScreensaverCall call = Read(GetParam().arguments);
  EXPECT_EQ(call.mode, GetParam().mode);
  EXPECT_EQ(call.window, GetParam().window);
  EXPECT_EQ(call.taken, GetParam().taken);
}

// The window may stand in the same argument or in the next, and taken tells them apart: "/p:65552"
// takes 1, "/p" with "65552" takes 2. With no call at all the mode is Settings and taken is 0,
// which leaves "--seed" to the options.
INSTANTIATE_TEST_SUITE_P(Forms, ScreensaverCalls,
                         testing::Values(CallCase{{}, ScreensaverMode::Settings, 0, 0},
                                         CallCase{{"/c"}, ScreensaverMode::Settings, 0, 1},
                                         CallCase{{"/c:1234"}, ScreensaverMode::Settings, 1234, 1},
                                         CallCase{{"-C", "987"}, ScreensaverMode::Settings, 987, 2},
                                         CallCase{{"/s"}, ScreensaverMode::Show, 0, 1},
                                         CallCase{{"/S", "--seed", "7"}, ScreensaverMode::Show, 0, 1},
                                         CallCase{{"-s"}, ScreensaverMode::Show, 0, 1},
                                         CallCase{{"/p", "65552"}, ScreensaverMode::Preview, 65552, 2},
                                         CallCase{{"/p:65552", "--rate", "10"}, ScreensaverMode::Preview, 65552, 1},
                                         CallCase{{"/P65552"}, ScreensaverMode::Preview, 65552, 1},
                                         // Not a screensaver's call: the options as ever.
                                         CallCase{{"--seed", "7"}, ScreensaverMode::Settings, 0, 0},
                                         CallCase{{"/x"}, ScreensaverMode::Settings, 0, 0}));

TEST(ScreensaverCall, APreviewNeedsItsWindow) {
  // The first list spells out its type because the nested braces after it give the loop nothing to
  // deduce one from. "/c:-1" is refused too, though a bare "/c" needs no window.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"/p"}, {"/p", "--seed"}, {"/p:"}, {"/p", "0"}, {"/p:window"}, {"/c:-1"}}) {
    EXPECT_THROW(Read(arguments), UsageError) << arguments[0] << (arguments.size() > 1 ? arguments[1] : "");
  }
}

TEST(ScreensaverCall, TheProgramIsOneWhenItsFileIsNamedSo) {
  EXPECT_TRUE(IsScreensaverFile("C:/Windows/System32/dotsphere.scr"));
  EXPECT_TRUE(IsScreensaverFile("dotsphere.SCR"));
  EXPECT_FALSE(IsScreensaverFile("dotsphere.exe"));
  EXPECT_FALSE(IsScreensaverFile("dotsphere"));
}

}  // namespace
}  // namespace dotsphere::app
