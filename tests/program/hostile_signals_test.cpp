// The program ended from outside at any moment, by every signal that ends a process: the
// terminal is given back, no temporary and no half-written recording is left.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/hostile_runs.hpp"
#include "support/terminal_ending.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::EntryNames;
using testing_support::HostileTest;
using testing_support::Leftovers;
using testing_support::ProcessResult;
using testing_support::Program;
using testing_support::RunProcess;
using testing_support::RunProgram;
using testing_support::WaitForFrame;

class EndingsFromOutsideTest : public HostileTest {
 protected:
  // A recording run drawing in a terminal, ended by `end` once ten frames are written: the
  // terminal is back as it was and nothing is left, whole or half. Gives how the process ended.
  ProcessResult EndDrawingRun(const std::function<void(int pid, int master)>& end) {
    const fs::path frames = scratch / "frames";
    std::string out;
    const auto result = testing_support::RunInTerminal(
        {Program, "--display", "terminal", "--rate", "100", "--frames", frames, "--record", scratch / "run.gif"},
        [&](int pid, int master) {
          EXPECT_TRUE(WaitForFrame(frames, 10, master, &out));
          end(pid, master);
        });
    EXPECT_EQ(result.after.c_lflag, result.before.c_lflag) << "echo and the other local modes are as before";
    out += result.process.out;
    EXPECT_TRUE(testing_support::EndsWith(out, testing_support::TerminalGivenBackCutShort))
        << "back on the shell's screen, with the cursor";
    EXPECT_EQ(EntryNames(scratch), std::vector<std::string>{"frames"}) << "no recording, whole or half";
    EXPECT_EQ(Leftovers(frames), std::vector<std::string>{});
    return result.process;
  }
};

struct OutsideEnding {
  int signalNumber;
  bool typed;  // the key that sends it typed on the terminal (Ctrl-\ for SIGQUIT), not kill(2)
};

class EndingsFromOutside : public EndingsFromOutsideTest, public testing::WithParamInterface<OutsideEnding> {};

TEST_P(EndingsFromOutside, GiveTheTerminalBackAndLeaveNoTemporary) {
  const int signalNumber = GetParam().signalNumber;
  const ProcessResult result = EndDrawingRun([&](int pid, int master) {
    if (GetParam().typed) {
      const char quit = 0x1c;
      EXPECT_EQ(write(master, &quit, 1), 1);
    } else {
      kill(pid, signalNumber);
    }
  });
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(signalNumber));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingsFromOutside,
                         testing::Values(OutsideEnding{SIGTERM, false}, OutsideEnding{SIGHUP, false},
                                         OutsideEnding{SIGQUIT, false}, OutsideEnding{SIGQUIT, true}),
                         [](const testing::TestParamInfo<OutsideEnding>& info) {
                           return std::string(sigabbrev_np(info.param.signalNumber)) +
                                  (info.param.typed ? "Typed" : "");
                         });

// Every signal that can be caught and whose default action ends a process, as the system says:
// a child that puts the default action back and raises the signal ends by it, where one that
// is ignored, stops or continues the process does not. The interrupt is the run's Ctrl-Break,
// and the run ignores a broken pipe and an exceeded file size, so that the write fails and says
// why instead.
std::vector<int> SignalsThatEndByDefault() {
  std::vector<int> found;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (number == SIGINT || number == SIGPIPE || number == SIGXFSZ) continue;
    struct sigaction current {};
    // Refused for SIGKILL and SIGSTOP, and for those the C library keeps for its threads.
    if (sigaction(number, nullptr, &current) != 0 || sigaction(number, &current, nullptr) != 0) continue;
    const pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_DUMPABLE, 0);  // no core file
      signal(number, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, number);
      sigprocmask(SIG_UNBLOCK, &only, nullptr);
      raise(number);
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, WUNTRACED) != child) continue;
    if (WIFSTOPPED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      continue;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == number) found.push_back(number);
  }
  return found;
}

class OtherEndingsFromOutside : public EndingsFromOutsideTest, public testing::WithParamInterface<int> {};

// Any signal that ends a process by default, sent by a user (a CPU time limit's SIGXCPU, a
// real-time one) or raised by a failed check (SIGABRT): the terminal is given back and nothing is
// left, and the process ends by that signal or with its exit status, so that the shell names it.
TEST_P(OtherEndingsFromOutside, GiveTheTerminalBackAndEndTheProcessByThatSignal) {
  const int number = GetParam();
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
    GTEST_SKIP() << "a handler of the sanitizer's is there, which the run keeps to report the fault";
  const ProcessResult result = EndDrawingRun([&](int pid, int) { kill(pid, number); });
  EXPECT_TRUE(result.signal == number || result.exitStatus == platform::ExitOnSignal(number))
      << "signal " << result.signal << ", exit status " << result.exitStatus;
}

INSTANTIATE_TEST_SUITE_P(Signals, OtherEndingsFromOutside, testing::ValuesIn(SignalsThatEndByDefault()),
                         [](const testing::TestParamInfo<int>& info) {
                           if (info.param >= SIGRTMIN) return "RTMIN_" + std::to_string(info.param - SIGRTMIN);
                           return std::string(sigabbrev_np(info.param));
                         });

// A signal the run's starter ignores, as nohup does the hangup, stays ignored.
TEST_F(HostileTest, ASignalIgnoredWhenTheRunStartsStaysIgnored) {
  const fs::path frames = scratch / "frames";
  const ProcessResult result =
      RunProcess({"/bin/sh", "-c", "trap '' USR1; exec \"$0\" --display none --rate 100 --frames \"$1\"", Program,
                  frames.string()},
                 [&](int pid) {
                   EXPECT_TRUE(WaitForFrame(frames, 10));
                   kill(pid, SIGUSR1);
                 });
  EXPECT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_TRUE(fs::exists(frames / "frame-399.png"));
}

struct RecordingEnding {
  const char* extension;
  int signalNumber;
  std::vector<std::string> options;
};

class RecordingsEndedFromOutside : public HostileTest, public testing::WithParamInterface<RecordingEnding> {};

// Each format, ended in the middle of its file: neither the recording nor its temporary is left.
TEST_P(RecordingsEndedFromOutside, LeaveNoFileWholeOrHalf) {
  const RecordingEnding& c = GetParam();
  const fs::path frames = scratch / "frames";
  std::vector<std::string> arguments{"--display", "none", "--rate",   "100",
                                     "--frames",  frames, "--record", scratch / (std::string("run.") + c.extension)};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProcessResult result = RunProgram(arguments, [&](int pid) {
    EXPECT_TRUE(WaitForFrame(frames, 10));
    kill(pid, c.signalNumber);
  });
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(c.signalNumber)) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntryNames(scratch), std::vector<std::string>{"frames"});
  EXPECT_EQ(Leftovers(frames), std::vector<std::string>{});
}

// Every format this build records, each ended by one of the signals; the scaled videos small,
// to be quick.
const RecordingEnding RecordingEndings[] = {
    {"gif", SIGTERM, {}},
    {"png", SIGHUP, {}},
#if defined(DOTSPHERE_RECORDS_VIDEO)
    {"mp4", SIGTERM, {"--record-size", "320x240"}},
    {"webm", SIGQUIT, {"--record-size", "320x240"}},
    {"mkv", SIGHUP, {}},
#endif
};

INSTANTIATE_TEST_SUITE_P(Formats, RecordingsEndedFromOutside, testing::ValuesIn(RecordingEndings),
                         [](const testing::TestParamInfo<RecordingEnding>& info) {
                           return std::string(info.param.extension) + "_" + sigabbrev_np(info.param.signalNumber);
                         });

TEST_F(HostileTest, SignalsAtAnyMomentLeaveNoTemporary) {
  // Early moments find the run setting up its files, later ones in the middle of a frame.
  std::mt19937 random(8);
  std::uniform_int_distribution<int> late(0, 300'000);
  const std::array endings{SIGTERM, SIGHUP, SIGQUIT};
  for (int run = 0; run < 40; ++run) {
    const int microseconds = run < 20 ? run * 500 : late(random);
    const int signalNumber = endings[run % endings.size()];
    const fs::path frames = scratch / "frames";
    const ProcessResult result = RunProgram(
        {"--display", "none", "--rate", "0", "--seed", "1", "--frames", frames, "--record", scratch / "run.gif"},
        [&](int pid) {
          std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
          kill(pid, signalNumber);
        });
    const bool ended =
        result.exitStatus == platform::ExitOnSignal(signalNumber) || result.exitStatus == platform::ExitFinished;
    EXPECT_TRUE(ended || result.signal == signalNumber) << "after " << microseconds << " us: " << result.err;
    EXPECT_EQ(Leftovers(scratch), std::vector<std::string>{}) << "after " << microseconds << " us";
    EXPECT_EQ(Leftovers(frames), std::vector<std::string>{}) << "after " << microseconds << " us";
    fs::remove_all(frames);
    fs::remove(scratch / "run.gif");
  }
}

}  // namespace
}  // namespace dotsphere
