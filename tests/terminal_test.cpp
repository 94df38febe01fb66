// The terminal display on a real pseudo-terminal: what it writes, and that the terminal is
// exactly as before afterwards, whatever ended the run.

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/exit_status.hpp"
#include "process.hpp"
#include "program.hpp"

namespace dotsphere {
namespace {

using testing_support::RunInTerminal;
using testing_support::TerminalResult;

using testing_support::Program;

// Private modes of the terminal: a final h sets one and l resets it. 1049 is the alternate screen,
// 25 the cursor's visibility.
constexpr std::string_view EnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view LeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";

// The mask drops the second byte's low two bits, so A0 to A3 all match. The casts are needed where
// char is signed, as 0xE2 would then compare as a negative number. Text shorter than three bytes
// gives false.
bool HasBraille(const std::string& text) {
  // U+2801 to U+28FF: E2 A0 81 .. E2 A3 BF.
  for (std::size_t i = 0; i + 2 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) == 0xE2 && (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0xA0)
      return true;
  return false;
}

// Takes the first entry to the alternate screen and the last return from it, so the whole stretch
// between is searched for dots. An ASSERT that fails here leaves this helper only, and the calling
// test goes on.
void ExpectTerminalGivenBack(const TerminalResult& result) {
  const std::string& out = result.process.out;
  const std::size_t entered = out.find(EnterAlternateScreen);
  const std::size_t left = out.rfind(LeaveAlternateScreen);
  // Must hold before the substr below, which throws when it is given npos as its start.
  ASSERT_NE(entered, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(entered, left);
  EXPECT_LT(out.find(HideCursor), left);
  EXPECT_GT(out.rfind(ShowCursor), out.rfind(HideCursor));
  EXPECT_TRUE(HasBraille(out.substr(entered, left - entered))) << "no dots were drawn";
  EXPECT_EQ(result.after.c_lflag, result.before.c_lflag) << "echo and the other local modes are as before";
  EXPECT_EQ(result.after.c_iflag, result.before.c_iflag);
  EXPECT_EQ(result.after.c_oflag, result.before.c_oflag);
}

TEST(TerminalMonitor, DrawsOnTheAlternateScreenAndGivesTheTerminalBack) {
  // 170x52 leaves room for the full 160x50 cells. The empty callback means that nothing disturbs
  // the run, which ends by itself.
  const TerminalResult result =
      RunInTerminal({Program, "--display", "terminal", "--rate", "400", "--seed", "8"}, {}, 170, 52);
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  ExpectTerminalGivenBack(result);
  EXPECT_NE(result.process.out.find("\x1b[?2026h"), std::string::npos) << "frames are wrapped in synchronized output";
  // Nothing follows the return to the shell's screen.
  EXPECT_TRUE(result.process.out.ends_with(LeaveAlternateScreen));
}

TEST(TerminalMonitor, IsTheAutomaticChoiceWithoutAWindowSystem) {
  // No --display is given, so the screen switches and dots in the output are what show that the
  // terminal was chosen.
  const TerminalResult result = RunInTerminal({Program, "--rate", "400", "--seed", "8"});
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  ExpectTerminalGivenBack(result);
}

TEST(TerminalMonitor, TerminationGivesTheTerminalBackAndEndsWith128PlusTheSignal) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    const TerminalResult result = RunInTerminal({Program, "--display", "terminal", "--rate", "100"}, [&](int pid, int) {
      // The program must have entered the alternate screen and drawn by the time the signal comes,
      // or the checks below find no dots. At 100 frames a second this is at most some 70 frames
      // into the run.
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      kill(pid, signalNumber);
    });
    EXPECT_EQ(result.process.exitStatus, platform::ExitOnSignal(signalNumber)) << signalNumber;
    ExpectTerminalGivenBack(result);
  }
}

TEST(TerminalMonitor, CtrlCFinishesTheRunThenPrintsCaretCOnTheShellScreen) {
  const TerminalResult result = RunInTerminal({Program, "--display", "terminal", "--rate", "200"}, [](int, int master) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const char interrupt = 0x03;
    // Written to the master side, the byte arrives as a typed key does, so this covers the
    // keyboard's way in and not a signal sent with kill.
    EXPECT_EQ(write(master, &interrupt, 1), 1);
  });
  EXPECT_EQ(result.process.exitStatus, platform::ExitCtrlBreak);
  ExpectTerminalGivenBack(result);
  const std::string& out = result.process.out;
  // The ending is matched as one string, so nothing may come between the return to the shell's
  // screen and the ^C.
  EXPECT_TRUE(out.ends_with(std::string(LeaveAlternateScreen) + "^C\r\n")) << "^C is written after text mode is back";
}

TEST(TerminalMonitor, RedrawsAtTheNewSizeAfterAResize) {
  const TerminalResult result = RunInTerminal(
      {Program, "--display", "terminal", "--rate", "200", "--seed", "2"},
      [](int pid, int master) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        winsize size{};
        size.ws_col = 60;
        size.ws_row = 20;
        // The new size is set before the signal is sent, since a program that asks for the size on
        // SIGWINCH would otherwise read the old one.
        ioctl(master, TIOCSWINSZ, &size);
        kill(pid, SIGWINCH);
      },
      170, 52);
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  ExpectTerminalGivenBack(result);
  const std::string& out = result.process.out;
  // The search starts 12 bytes past the entry sequence, so a clear that belongs to entering the
  // screen is not taken for the resize's.
  const std::size_t cleared = out.find("\x1b[2J", out.find(EnterAlternateScreen) + EnterAlternateScreen.size() + 12);
  ASSERT_NE(cleared, std::string::npos) << "the screen is cleared for the new size";
  // After the resize the cursor never goes below row 20 or right of column 60.
  const std::string after = out.substr(cleared);
  for (std::size_t at = after.find("\x1b["); at != std::string::npos; at = after.find("\x1b[", at + 2)) {
    int row = 0;
    int column = 0;
    char final = 0;
    // Only a cursor position has two numbers and then H, row first. A colour such as
    // "\x1b[38;5;240m" also yields three conversions, but its third is a semicolon, and "\x1b[2J"
    // stops after one number.
    if (std::sscanf(after.c_str() + at, "\x1b[%d;%d%c", &row, &column, &final) == 3 && final == 'H') {
      EXPECT_LE(row, 20);
      EXPECT_LE(column, 60);
    }
  }
}

}  // namespace
}  // namespace dotsphere
