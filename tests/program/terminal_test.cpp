// The terminal monitor on a real pseudo-terminal: what it writes, and that the terminal is
// exactly as before afterwards, whatever ended the run.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"
#include "support/terminal_ending.hpp"

namespace dotsphere {
namespace {

using testing_support::RunInTerminal;
using testing_support::TerminalResult;

using testing_support::EndsWith;
using testing_support::FrameCutOffEnded;
using testing_support::KittyPictureDeleted;
using testing_support::Program;
using testing_support::TerminalGivenBack;
using testing_support::TerminalGivenBackCutShort;

constexpr std::string_view EnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view BeginSynchronized = "\x1b[?2026h";
constexpr std::string_view EndSynchronized = "\x1b[?2026l";
constexpr std::string_view ClearScreen = "\x1b[2J";
constexpr std::string_view BeginKittyImage = "\x1b_G";

using Clock = std::chrono::steady_clock;
// Loose: the states waited for come within milliseconds on an idle machine.
constexpr auto Patience = std::chrono::seconds(20);

// Reads the terminal's master side into `seen` until `done` holds; false after Patience.
bool ReadWhile(int master, std::string& seen, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + Patience;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    pollfd watched{master, POLLIN, 0};
    if (poll(&watched, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

// Reads the terminal's master side into `seen` until `marker` appears after `from`.
bool ReadUntil(int master, std::string& seen, std::string_view marker, std::size_t from = 0) {
  return ReadWhile(master, seen, [&] { return seen.find(marker, from) != std::string::npos; });
}

std::string ProcFile(int pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::string text;
  std::getline(file, text);
  return text;
}

// The process sleeps in write(2), or polls until the terminal takes more output.
bool BlockedInWrite(int pid) {
  const std::string call = ProcFile(pid, "syscall");
  for (const long number : {static_cast<long>(SYS_write), static_cast<long>(SYS_ppoll),
#ifdef SYS_poll
                            static_cast<long>(SYS_poll)
#endif
       })
    if (call.starts_with(std::to_string(number) + " ")) return true;
  return false;
}

bool Ended(int pid) {
  const std::string stat = ProcFile(pid, "stat");
  const std::size_t name = stat.rfind(')');
  return name == std::string::npos || stat.substr(name + 2, 1) == "Z";
}

template <typename Condition>
bool WaitFor(Condition condition, const std::function<void()>& meanwhile = {}) {
  const auto deadline = Clock::now() + Patience;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Resize(int master, int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master, TIOCSWINSZ, &size);
}

bool HasBraille(const std::string& text) {
  // U+2801 to U+28FF: E2 A0 81 .. E2 A3 BF.
  for (std::size_t i = 0; i + 2 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) == 0xE2 && (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0xA0)
      return true;
  return false;
}

// What the program wrote, as far as the terminal shows it. Wine's console passes a Windows
// program's escapes on to the terminal it runs in, but breaks lines where its count of columns,
// which takes the escapes for text, reaches the edge (inside a sequence, too), shows and hides
// its own cursor around each write, and moves it forward and erases the rest of its line to
// match what it believes is on screen: there the line breaks, the cursor's visibility (the
// program's own among it), the moves forward and the erasures, none of which the program
// writes otherwise, are left out of what is compared. The console gives the cursor back by
// itself.
std::string AsWritten(std::string out) {
  if (!testing_support::ProgramIsForWindows()) return out;
  std::erase_if(out, [](char byte) { return byte == '\r' || byte == '\n'; });
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    if (out.compare(at, 5, "\x1b[?25") == 0 && at + 5 < out.size() && (out[at + 5] == 'l' || out[at + 5] == 'h')) {
      at += 6;
      continue;
    }
    if (out.compare(at, 2, "\x1b[") == 0) {
      std::size_t end = at + 2;
      while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end])) != 0) ++end;
      if (end < out.size() && ((end > at + 2 && out[end] == 'C') || (end == at + 2 && out[end] == 'K'))) {
        at = end + 1;
        continue;
      }
    }
    kept += out[at++];
  }
  return kept;
}

// The terminal is as it was before the run, and `ending` (TerminalGivenBack or
// TerminalGivenBackCutShort, and what follows it) is the last the run wrote.
void ExpectTerminalGivenBack(const TerminalResult& result, const std::string& ending, const std::string& earlier = {}) {
  const std::string out = AsWritten(earlier + result.process.out);
  const std::string ended = AsWritten(ending);
  ASSERT_TRUE(EndsWith(out, ended));
  const std::size_t entered = out.find(EnterAlternateScreen);
  const std::size_t left = out.size() - ended.size();
  ASSERT_LT(entered, left);
  if (!testing_support::ProgramIsForWindows()) {
    EXPECT_LT(out.find(HideCursor), left);
  }
  EXPECT_TRUE(HasBraille(out.substr(entered, left - entered))) << "no dots were drawn";
  // Whatever a frame was cut off in, the terminal shows frames again afterwards.
  const std::size_t lastFrame = out.rfind(BeginSynchronized, left);
  ASSERT_NE(lastFrame, std::string::npos);
  EXPECT_NE(out.find(EndSynchronized, lastFrame), std::string::npos);
  EXPECT_EQ(result.after.c_lflag, result.before.c_lflag) << "echo and the other local modes are as before";
  EXPECT_EQ(result.after.c_iflag, result.before.c_iflag);
  EXPECT_EQ(result.after.c_oflag, result.before.c_oflag);
}

// Every cursor position in `out` lies within columns x rows.
void ExpectWithin(std::string_view out, int columns, int rows) {
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
    int row = 0;
    int column = 0;
    char final = 0;
    if (std::sscanf(std::string(out.substr(at, 20)).c_str(), "\x1b[%d;%d%c", &row, &column, &final) == 3 &&
        final == 'H') {
      EXPECT_LE(row, rows);
      EXPECT_LE(column, columns);
    }
  }
}

TEST(TerminalMonitor, DrawsOnTheAlternateScreenAndGivesTheTerminalBack) {
  const TerminalResult result =
      RunInTerminal({Program, "--display", "terminal", "--rate", "400", "--seed", "8"}, {}, 170, 52);
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  // Nothing follows the return to the shell's screen.
  ExpectTerminalGivenBack(result, TerminalGivenBack);
  EXPECT_NE(result.process.out.find(BeginSynchronized), std::string::npos)
      << "frames are wrapped in synchronized output";
}

TEST(TerminalMonitor, IsTheAutomaticChoiceWithoutAWindowSystem) {
  const TerminalResult result = RunInTerminal({Program, "--rate", "400", "--seed", "8"});
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  ExpectTerminalGivenBack(result, TerminalGivenBack);
}

TEST(TerminalMonitor, TerminationGivesTheTerminalBackAndEndsWith128PlusTheSignal) {
  for (const int signalNumber : {SIGTERM, SIGHUP}) {
    std::string beforeSignal;
    const TerminalResult result =
        RunInTerminal({Program, "--display", "terminal", "--rate", "100"}, [&](int pid, int master) {
          EXPECT_TRUE(ReadUntil(master, beforeSignal, EndSynchronized)) << "a first frame";
          kill(pid, signalNumber);
        });
    EXPECT_EQ(result.process.exitStatus, platform::ExitOnSignal(signalNumber)) << signalNumber;
    ExpectTerminalGivenBack(result, TerminalGivenBackCutShort, beforeSignal);
  }
}

TEST(ProgressLine, IsErasedWhenTheRecordingIsEndedFromOutside) {
  testing_support::ScratchFolder folder;
  std::string shown;
  // Paced at 200 Hz the recording takes two seconds; its line appears after the first.
  const TerminalResult result =
      RunInTerminal({Program, "--display", "none", "--rate", "200", "--record", (folder.path() / "run.gif").string()},
                    [&](int pid, int master) {
                      ASSERT_TRUE(ReadUntil(master, shown, " frames ("));
                      kill(pid, SIGTERM);
                    });
  EXPECT_EQ(result.process.exitStatus, platform::ExitOnSignal(SIGTERM));
  shown += result.process.out;
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << "the shell's prompt would follow the line: " << shown;
  EXPECT_TRUE(testing_support::EntryNames(folder.path()).empty());
}

TEST(TerminalMonitor, ALoopRunsOnPastTheLastFrameUntilASignalEndsIt) {
  std::size_t frames = 0;
  std::string seen;
  const TerminalResult result = RunInTerminal(
      {Program, "--display", "terminal", "--terminal-graphics", "braille", "--loop", "--rate", "0", "--seed", "4"},
      [&](int pid, int master) {
        // One synchronized write a frame at most: more than two runs' worth needs a loop.
        for (std::size_t at = 0; frames <= 2 * AnimationFrames; ++frames) {
          ASSERT_TRUE(ReadUntil(master, seen, BeginSynchronized, at)) << "ended after " << frames << " frames";
          at = seen.find(BeginSynchronized, at) + BeginSynchronized.size();
        }
        kill(pid, SIGTERM);
      });
  EXPECT_GT(frames, 2 * AnimationFrames);
  EXPECT_EQ(result.process.exitStatus, platform::ExitOnSignal(SIGTERM));
  ExpectTerminalGivenBack(result, TerminalGivenBackCutShort, seen);
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

void Type(int master, std::string_view keys) {
  EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())) << keys;
}

std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TerminalKeys, PauseStepAndSpeedChangeOnlyThePace) {
  testing_support::ScratchFolder folder;
  const std::filesystem::path frames = folder.path() / "frames";
  std::string seen;
  Clock::time_point stepped;
  // A frame every ten seconds: the step shows at once, or not before its time.
  const TerminalResult result = RunInTerminal(
      {Program, "--display", "terminal", "--terminal-graphics", "braille", "--rate", "0.1", "--seed", "9", "--frames",
       frames.string()},
      [&](int, int master) {
        ASSERT_TRUE(ReadWhile(master, seen, [&] { return Exists(frames / testing_support::FrameFileName(0)); }));
        Type(master, " ");
        Type(master, ".");
        stepped = Clock::now();
        ASSERT_TRUE(ReadWhile(master, seen, [&] { return Exists(frames / testing_support::FrameFileName(1)); }));
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - stepped).count(), 9.0) << "the step did not show";
        // Up to the fastest rate, then on: the rest of the run takes no time.
        Type(master, std::string(17, ']') + " ");
      });
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  ExpectTerminalGivenBack(result, TerminalGivenBack, seen);
  const std::filesystem::path unpaced = folder.path() / "unpaced";
  const testing_support::ProcessResult reference = testing_support::RunProcess(
      {Program, "--display", "none", "--rate", "0", "--seed", "9", "--frames", unpaced.string()});
  ASSERT_EQ(reference.exitStatus, platform::ExitFinished) << reference.err;
  for (int i = 0; i < AnimationFrames; ++i) {
    const std::string name = testing_support::FrameFileName(i);
    ASSERT_EQ(FileBytes(frames / name), FileBytes(unpaced / name)) << name;
  }
}

class TerminalQuitKeys : public testing::TestWithParam<std::string> {};

TEST_P(TerminalQuitKeys, EndTheRunAtOnceEvenAtTheSlowestRate) {
  // What the rest of the run costs unpaced on this machine now, to tell it from a frame's wait.
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(testing_support::RunProcess({Program, "--display", "none", "--rate", "0"}).exitStatus,
            platform::ExitFinished);
  const double unpaced = std::chrono::duration<double>(Clock::now() - start).count();
  std::string seen;
  Clock::time_point typed;
  const TerminalResult result = RunInTerminal(
      {Program, "--display", "terminal", "--terminal-graphics", "braille", "--rate", "0.1"}, [&](int, int master) {
        ASSERT_TRUE(ReadUntil(master, seen, BeginSynchronized));
        typed = Clock::now();
        Type(master, GetParam());
      });
  // One frame at 0.1 Hz is ten seconds: the bound only catches a key left waiting for the next.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - typed).count(), unpaced + 8.0)
      << "the key waited for the next frame";
  EXPECT_EQ(result.process.exitStatus, platform::ExitCtrlBreak);
  ExpectTerminalGivenBack(result, TerminalGivenBack + "^C\r\n", seen);
}

// An arrow key and Alt+q come as sequences that start with Esc: they neither end the run nor
// count as keys, but Esc alone does.
INSTANTIATE_TEST_SUITE_P(Keys, TerminalQuitKeys, testing::Values("q", "\x1b[A\x1bq\x1b"));

TEST(TerminalMonitor, CtrlCEndsALoopAtTheEndOfItsRun) {
  std::string seen;
  const TerminalResult result = RunInTerminal(
      {Program, "--display", "terminal", "--terminal-graphics", "braille", "--loop", "--rate", "0", "--seed", "4"},
      [&](int, int master) {
        ASSERT_TRUE(ReadUntil(master, seen, BeginSynchronized));
        const char interrupt = 0x03;
        EXPECT_EQ(write(master, &interrupt, 1), 1);
      });
  EXPECT_EQ(result.process.exitStatus, platform::ExitCtrlBreak);
  ExpectTerminalGivenBack(result, TerminalGivenBack + "^C\r\n", seen);
}

TEST(TerminalMonitor, CtrlCFinishesTheRunThenPrintsCaretCOnTheShellScreen) {
  std::string beforeInterrupt;
  const TerminalResult result =
      RunInTerminal({Program, "--display", "terminal", "--rate", "200"}, [&](int, int master) {
        EXPECT_TRUE(ReadUntil(master, beforeInterrupt, EndSynchronized)) << "a first frame";
        const char interrupt = 0x03;
        EXPECT_EQ(write(master, &interrupt, 1), 1);
      });
  EXPECT_EQ(result.process.exitStatus, platform::ExitCtrlBreak);
  // ^C is written after text mode is back.
  ExpectTerminalGivenBack(result, TerminalGivenBack + "^C\r\n", beforeInterrupt);
}

struct SizeCase {
  const char* what;
  int columns, rows;
  std::optional<std::pair<int, int>> resizedTo;  // during the run
};

class TerminalSizes : public testing::TestWithParam<SizeCase> {};

// Any size from nothing to the largest a terminal can report, at the start or at any moment:
// the run goes on, shows what fits, and gives the terminal back.
TEST_P(TerminalSizes, ShowWhatFitsAndGoOn) {
  const SizeCase& c = GetParam();
  std::string beforeResize;
  const TerminalResult result = RunInTerminal(
      {Program, "--display", "terminal", "--rate", c.resizedTo ? "400" : "0", "--seed", "2"},
      [&](int, int master) {
        if (!c.resizedTo) return;
        ASSERT_TRUE(ReadUntil(master, beforeResize, EndSynchronized)) << "a first frame";
        // The kernel tells the foreground job with SIGWINCH.
        Resize(master, c.resizedTo->first, c.resizedTo->second);
      },
      c.columns, c.rows);
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished) << c.what;
  EXPECT_EQ(result.process.signal, 0) << c.what;
  ExpectTerminalGivenBack(result, TerminalGivenBack, beforeResize);
  if (c.resizedTo) {
    const std::string& after = result.process.out;
    const std::size_t cleared = after.find(ClearScreen);
    ASSERT_NE(cleared, std::string::npos) << c.what << ": the screen is cleared for the new size";
    ExpectWithin(std::string_view(after).substr(cleared), c.resizedTo->first, c.resizedTo->second);
  } else {
    ExpectWithin(result.process.out, c.columns, c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSizes,
                         testing::Values(SizeCase{"one cell", 1, 1, {}}, SizeCase{"one column", 1, 24, {}},
                                         SizeCase{"one row", 80, 1, {}}, SizeCase{"two by three", 2, 3, {}},
                                         SizeCase{"the largest", 65535, 65535, {}},
                                         SizeCase{"shrunk to 60x20", 170, 52, {{60, 20}}},
                                         SizeCase{"shrunk to one column", 80, 24, {{1, 24}}},
                                         SizeCase{"shrunk to one cell", 80, 24, {{1, 1}}},
                                         SizeCase{"grown to the largest", 80, 24, {{65535, 65535}}}));

TEST(TerminalMonitor, ShrunkToNothingDrawsNothingAndGoesOn) {
  std::string beforeResize;
  const TerminalResult result =
      RunInTerminal({Program, "--display", "terminal", "--rate", "400"}, [&](int, int master) {
        ASSERT_TRUE(ReadUntil(master, beforeResize, EndSynchronized));
        Resize(master, 0, 0);
      });
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  ExpectTerminalGivenBack(result, TerminalGivenBack, beforeResize);
  const std::string& after = result.process.out;
  const std::size_t cleared = after.find(ClearScreen);
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_FALSE(HasBraille(after.substr(cleared)));
}

struct UnusableCase {
  const char* what;
  bool onTerminal;
  std::vector<std::string> command;
  std::string message;
};

class UnusableTerminals : public testing::TestWithParam<UnusableCase> {};

// Asked for explicitly, a terminal that cannot show the picture is one line and status 1,
// before any escape code is written.
TEST_P(UnusableTerminals, AreOneLineAndStatus1) {
  const UnusableCase& c = GetParam();
  if (c.onTerminal) {
    const TerminalResult result = RunInTerminal(c.command);
    EXPECT_EQ(result.process.exitStatus, platform::ExitHostFailure) << c.what;
    EXPECT_EQ(result.process.out, "dotsphere: " + c.message + "\r\n") << c.what;
    EXPECT_EQ(result.after.c_lflag, result.before.c_lflag);
  } else {
    const testing_support::ProcessResult result = testing_support::RunProcess(c.command);
    EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, "dotsphere: " + c.message + "\n") << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, UnusableTerminals,
    testing::Values(UnusableCase{"output into a pipe",
                                 false,
                                 {Program, "--display", "terminal"},
                                 "cannot show the picture in the terminal: standard output is not a terminal"},
                    UnusableCase{"TERM=dumb",
                                 true,
                                 {"/usr/bin/env", "TERM=dumb", Program, "--display", "terminal"},
                                 "cannot show the picture in the terminal: the terminal is dumb (TERM=dumb): it "
                                 "cannot place the picture"},
                    // Shown whole and escaped, as every message is.
                    UnusableCase{
                        "a graphics mode of no known name",
                        true,
                        {"/usr/bin/env", "DOTSPHERE_TERMINAL_GRAPHICS=iterm\n\x1b[2J, or anything else that is long",
                         Program, "--display", "terminal"},
                        "DOTSPHERE_TERMINAL_GRAPHICS is 'iterm\\n\\x1b[2J, or anything else that is long': "
                        "choose auto, kitty, sixel or braille"}));

TEST(TerminalMonitor, AutomaticChoiceSkipsADumbTerminal) {
  const TerminalResult result = RunInTerminal({"/usr/bin/env", "TERM=dumb", Program, "--rate", "0", "--seed", "1"});
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished);
  EXPECT_EQ(result.process.out, "");
}

// A terminal that goes away without hanging up on us (it is not our controlling terminal):
// the run ends like any other failure, and the recording it was making is not left behind.
TEST(TerminalMonitor, APictureThatCannotBeWrittenEndsTheRunWithStatus1) {
  testing_support::ScratchFolder folder;
  int master = -1;
  int secondary = -1;
  ASSERT_EQ(openpty(&master, &secondary, nullptr, nullptr, nullptr), 0);
  Resize(master, 80, 24);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const std::string record = (folder.path() / "run.gif").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(secondary, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(master);
    close(secondary);
    close(err[0]);
    execl(Program.c_str(), Program.c_str(), "--display", "terminal", "--rate", "100", "--record", record.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(secondary);
  close(err[1]);
  std::string seen;
  EXPECT_TRUE(ReadUntil(master, seen, EndSynchronized));
  close(master);
  std::string message;
  char buffer[256];
  for (ssize_t count; (count = read(err[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(count));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), platform::ExitHostFailure);
  EXPECT_EQ(message, "dotsphere: cannot write the picture to the terminal: Input/output error\n");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no recording and no temporary is left";
}

struct StalledCase {
  const char* what;
  bool stopOutput;  // ^S; otherwise nobody reads the terminal
  const char* graphics;
};

class StalledTerminals : public testing::TestWithParam<StalledCase> {};

// The terminal takes no more output, so the program sleeps in the middle of writing a frame:
// SIGTERM still ends it at once, ends the image or the frame's synchronized output it was cut
// off in, and gives the terminal back.
TEST_P(StalledTerminals, SigtermStillEndsTheRunAtOnce) {
  const StalledCase& c = GetParam();
  std::string beforeSignal;
  bool ended = false;
  const TerminalResult result = RunInTerminal(
      {Program, "--display", "terminal", "--terminal-graphics", c.graphics, "--rate", "0", "--seed", "5"},
      [&](int pid, int master) {
        ASSERT_TRUE(ReadUntil(master, beforeSignal, EndSynchronized));
        const auto drain = [&] {
          if (!c.stopOutput) return;
          char buffer[4096];
          pollfd watched{master, POLLIN, 0};
          for (ssize_t count; poll(&watched, 1, 0) > 0 && (count = read(master, buffer, sizeof buffer)) > 0;)
            beforeSignal.append(buffer, static_cast<std::size_t>(count));
        };
        if (c.stopOutput) {
          const char stop = 0x13;
          ASSERT_EQ(write(master, &stop, 1), 1);
        }
        ASSERT_TRUE(WaitFor([&] { return BlockedInWrite(pid); }, drain)) << c.what;
        kill(pid, SIGTERM);
        ended = WaitFor([&] { return Ended(pid); });
        if (!ended) kill(pid, SIGKILL);
      });
  EXPECT_TRUE(ended) << c.what << ": ended while the terminal still took nothing";
  EXPECT_EQ(result.process.exitStatus, platform::ExitOnSignal(SIGTERM)) << c.what;
  EXPECT_EQ(result.after.c_lflag, result.before.c_lflag) << c.what;
  const std::string_view graphics = c.graphics;
  const std::string farewell = graphics == "kitty" ? KittyPictureDeleted : "";
  const std::string cutOff = graphics == "braille" ? FrameCutOffEnded : testing_support::ImageCutOffEnded;
  const std::string shown = beforeSignal + result.process.out;
  EXPECT_TRUE(EndsWith(shown, cutOff + farewell + TerminalGivenBack)) << c.what;
  if (graphics == "braille") {
    EXPECT_EQ(shown.find("\x1b\\"), std::string::npos) << c.what << ": a string ended that never began";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, StalledTerminals,
                         testing::Values(StalledCase{"output stopped with ^S", true, "braille"},
                                         StalledCase{"nobody reads the terminal", false, "braille"},
                                         StalledCase{"a sixel image cut off", false, "sixel"},
                                         StalledCase{"a kitty image cut off", true, "kitty"}));

struct QueryCase {
  const char* what;
  std::vector<std::string> environment;
  std::string answer;  // sent once the device attributes are asked for; empty: never answers
  bool asked;
  std::string_view drawnWith;
};

class GraphicsQueries : public testing::TestWithParam<QueryCase> {};

// auto asks the terminal; what it answers chooses the protocol, and a terminal that answers
// nothing gets braille after a short wait.
TEST_P(GraphicsQueries, ChooseWhatTheTerminalAnswers) {
  const QueryCase& c = GetParam();
  std::vector<std::string> command{"/usr/bin/env",       "-u", "TMUX", "-u", "STY", "-u", "DOTSPHERE_TERMINAL_GRAPHICS",
                                   "TERM=xterm-256color"};
  command.insert(command.end(), c.environment.begin(), c.environment.end());
  command.insert(command.end(), {Program, "--display", "terminal", "--rate", "0", "--seed", "9"});
  std::string start;
  Clock::duration waited{};
  const TerminalResult result = RunInTerminal(
      command,
      [&](int, int master) {
        if (!c.asked) return;
        ASSERT_TRUE(ReadUntil(master, start, "\x1b[c")) << c.what;
        const auto asked = Clock::now();
        if (!c.answer.empty()) {
          ASSERT_EQ(write(master, c.answer.data(), c.answer.size()), std::ssize(c.answer));
        }
        ASSERT_TRUE(ReadUntil(master, start, EnterAlternateScreen)) << c.what;
        waited = Clock::now() - asked;
      },
      80, 24);
  EXPECT_EQ(result.process.exitStatus, platform::ExitFinished) << c.what;
  const std::string out = start + result.process.out;
  const std::size_t entered = out.find(EnterAlternateScreen);
  ASSERT_NE(entered, std::string::npos) << c.what;
  EXPECT_EQ(out.find("\x1b[c") < entered, c.asked) << c.what;
  // Loose: the wait is a quarter of a second; a start that hangs on the answer never gets here.
  EXPECT_LT(waited, std::chrono::seconds(5)) << c.what;
  if (c.drawnWith.empty()) {
    EXPECT_TRUE(HasBraille(out.substr(entered))) << c.what;
  } else {
    EXPECT_NE(out.find(c.drawnWith, entered), std::string::npos) << c.what;
  }
  EXPECT_EQ(result.after.c_lflag, result.before.c_lflag) << c.what;
  const std::string farewell = c.drawnWith.starts_with(BeginKittyImage) ? KittyPictureDeleted : "";
  EXPECT_TRUE(EndsWith(out, farewell + TerminalGivenBack)) << c.what;
  // A run that ends normally ends no sequence that it did not begin (kitty logs each as an
  // error): synchronized output as often ended as begun, and no string terminator alone.
  const auto count = [&](std::string_view text) {
    std::size_t found = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count(BeginSynchronized), count(EndSynchronized)) << c.what;
  const std::size_t lastFrame = out.rfind(EndSynchronized);
  ASSERT_NE(lastFrame, std::string::npos) << c.what;
  EXPECT_FALSE(out.substr(lastFrame + EndSynchronized.size()).starts_with("\x1b\\")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, GraphicsQueries,
    testing::Values(QueryCase{"no answer", {}, "", true, ""}, QueryCase{"a text terminal", {}, "\x1b[?1;2c", true, ""},
                    QueryCase{"sixel", {}, "\x1b[4;480;800t\x1b[?63;1;4c", true, "\x1bP0;1;0q"},
                    QueryCase{"kitty", {}, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, "\x1b_Ga=T,f=100"},
                    QueryCase{"inside tmux", {"TMUX=/tmp/tmux-0/default,1,0"}, "", false, ""},
                    QueryCase{"told braille", {"DOTSPHERE_TERMINAL_GRAPHICS=braille"}, "", false, ""}));

enum class LateEnding { Finished, Terminated, CtrlC };

struct LateCase {
  const char* what;
  std::string answer;  // sent a while after the program has given up waiting; empty: never
  LateEnding ending;
  std::string left;  // what the shell then reads
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.what; }

class LateAnswers : public testing::TestWithParam<LateCase> {};

// Over a slow link the answers come after the picture has started: none of them reaches the
// shell as typed input, whatever ends the run. Keys typed during the run are the run's (its
// pacing and quit keys); those typed while an ending waits for the answers go to the shell.
TEST_P(LateAnswers, NeverReachTheShell) {
  const LateCase& c = GetParam();
  const std::vector<std::string> command{"/usr/bin/env",
                                         "-u",
                                         "TMUX",
                                         "-u",
                                         "STY",
                                         "-u",
                                         "DOTSPHERE_TERMINAL_GRAPHICS",
                                         "TERM=xterm-256color",
                                         Program,
                                         "--display",
                                         "terminal",
                                         "--rate",
                                         "100",
                                         "--seed",
                                         "9"};
  std::string shown;
  const auto type = [](int master, std::string_view keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), std::ssize(keys));
  };
  const TerminalResult result = RunInTerminal(command, [&](int pid, int master) {
    ASSERT_TRUE(ReadUntil(master, shown, "\x1b[c"));
    ASSERT_TRUE(ReadUntil(master, shown, EnterAlternateScreen)) << "the start waits only a little";
    ASSERT_TRUE(ReadUntil(master, shown, EndSynchronized));
    if (c.ending == LateEnding::Terminated) {
      kill(pid, SIGTERM);
      // The screen is given back first; then the ending waits for the answers.
      ASSERT_TRUE(ReadUntil(master, shown, testing_support::TerminalGivenBackCutShort));
    }
    type(master, "one\n");
    if (!c.answer.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      type(master, c.answer);
    }
    if (c.ending == LateEnding::Terminated) return;
    type(master, "two\x1b[A\n");  // an arrow key is a sequence too, but no answer
    if (c.ending == LateEnding::CtrlC) type(master, "\x03");
  });
  const int status = c.ending == LateEnding::Finished     ? platform::ExitFinished
                     : c.ending == LateEnding::Terminated ? platform::ExitOnSignal(SIGTERM)
                                                          : platform::ExitCtrlBreak;
  EXPECT_EQ(result.process.exitStatus, status) << c.what;
  EXPECT_EQ(result.input, c.left) << c.what;
  EXPECT_TRUE(HasBraille(shown + result.process.out)) << c.what << ": drawn with what the start knew";
  EXPECT_EQ(result.after.c_lflag, result.before.c_lflag) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, LateAnswers,
    testing::Values(LateCase{"sixel, the run finished", "\x1b[4;480;800t\x1b[?63;1;4c", LateEnding::Finished, ""},
                    LateCase{"kitty, the run finished", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", LateEnding::Finished, ""},
                    LateCase{"kitty, ended by SIGTERM", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", LateEnding::Terminated,
                             "one\n"},
                    // The original empties the keyboard buffer after a Ctrl-Break.
                    LateCase{"sixel, Ctrl-C", "\x1b[?63;1;4c", LateEnding::CtrlC, ""},
                    LateCase{"no answer ever", "", LateEnding::Finished, ""},
                    // Its string terminator and the device attributes never come: the ending's
                    // wait runs out on half an answer.
                    LateCase{"kitty's cut off, ended by SIGTERM", "\x1b_Gi=31;OK", LateEnding::Terminated, "one\n"}));

}  // namespace
}  // namespace dotsphere
