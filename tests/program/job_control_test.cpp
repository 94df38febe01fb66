// Job control on a real pseudo-terminal: Ctrl-Z, fg, bg and a start in the background. The run
// draws only while it has the terminal, and gives back exactly what it took.

#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/hostile_runs.hpp"
#include "support/job_control_shell.hpp"
#include "support/terminal_ending.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::Act;
using testing_support::EntryNames;
using testing_support::HostileTest;
using testing_support::Job;
using testing_support::Leftovers;
using testing_support::Program;
using testing_support::RunAsJob;
using testing_support::Step;
using testing_support::StopNotice;

constexpr std::string_view EnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view LeaveAlternateScreen = "\x1b[?1049l";

std::size_t LitCells(std::string_view shown) { return std::count(shown.begin(), shown.end(), '\xe2'); }

TEST_F(HostileTest, CtrlZGivesTheTerminalBackAndFgTakesItAgainWithTheWholePicture) {
  const fs::path frames = scratch / "frames";
  const Job job =
      RunAsJob({Program, "--display", "terminal", "--rate", "100", "--seed", "4", "--frames", frames}, false,
               {{Act::CtrlZ, 20},
                {Act::Fg, -1, std::chrono::milliseconds(3000)},
                {Act::CtrlZ, 60},
                {Act::Fg, -1, std::chrono::milliseconds(500)}},
               frames);
  ASSERT_EQ(job.whileStopped.size(), 2u) << "each Ctrl-Z stops the run";
  EXPECT_EQ(job.exitStatus, platform::ExitFinished);
  // The second stop, after fg, as the first: shown[2 * stop + 1] holds what came after it.
  for (std::size_t stop = 0; stop < 2; ++stop) {
    EXPECT_EQ(job.whileStopped[stop].c_lflag, job.before.c_lflag)
        << "stop " << stop << ": the shell gets its echo back while the run is stopped";
    const std::string beforeStop = job.shown[2 * stop] + job.shown[2 * stop + 1];
    ASSERT_NE(beforeStop.rfind(EnterAlternateScreen), std::string::npos) << "stop " << stop;
    EXPECT_TRUE(
        testing_support::EndsWith(beforeStop, testing_support::TerminalGivenBackCutShort + std::string(StopNotice)))
        << "stop " << stop << ": stopped on the shell's screen, with the cursor";
  }
  for (const std::size_t afterFg : {2u, 4u}) {
    const std::string& shown = job.shown[afterFg];
    const std::size_t back = shown.find(EnterAlternateScreen);
    ASSERT_NE(back, std::string::npos) << "fg takes the picture's screen again, part " << afterFg;
    // Every lit cell is drawn again after the return, not only the ones that change.
    EXPECT_GT(LitCells(std::string_view(shown).substr(back)), 50u) << "part " << afterFg;
  }
  EXPECT_TRUE(testing_support::EndsWith(job.shown[4], testing_support::TerminalGivenBack))
      << "and gives it back at the end";
  EXPECT_EQ(job.after.c_lflag, job.before.c_lflag);
  EXPECT_EQ(EntryNames(frames).size(), static_cast<std::size_t>(AnimationFrames));
  // Paced at 100 Hz, the 300-odd frames left take over 3 s from the last continue; rushing
  // through those the stops "missed" would take well under one.
  EXPECT_GT(job.afterLastStep.count(), 2.0) << "the frames after the stop are paced from the continue";
}

struct JobCase {
  const char* what;
  bool background;  // started with &
  std::vector<Step> steps;
  int exitStatus;
  std::size_t quietFrom;  // from this part of what was shown on, nothing of the picture at all
  int givenBackIn;        // and the screen given back only in this part of those, if any
  bool drawsAtTheEnd;     // but the last part draws the picture and gives the screen back
};

void PrintTo(const JobCase& c, std::ostream* out) { *out << c.what; }

class JobControl : public HostileTest, public testing::WithParamInterface<JobCase> {};

// While another job has the terminal, the run paces on and draws nothing, changes none of the
// terminal's settings, and gives back on every ending exactly what it took.
TEST_P(JobControl, TheRunDrawsOnlyWhileItHasTheTerminal) {
  const JobCase& c = GetParam();
  const fs::path frames = scratch / "frames";
  const Job job = RunAsJob({Program, "--display", "terminal", "--rate", "150", "--seed", "4", "--frames", frames},
                           c.background, c.steps, frames);
  EXPECT_EQ(job.exitStatus, c.exitStatus) << c.what;
  for (std::size_t part = c.quietFrom; part < job.shown.size() - (c.drawsAtTheEnd ? 1 : 0); ++part) {
    const std::string& shown = job.shown[part];
    EXPECT_EQ(shown.find(EnterAlternateScreen), std::string::npos) << c.what << ", part " << part;
    EXPECT_EQ(shown.find("\x1b[?2026h"), std::string::npos) << c.what << ", part " << part << ": no frame";
    EXPECT_EQ(LitCells(shown), 0u) << c.what << ", part " << part;
    // Only a screen taken before is given back, and once.
    EXPECT_EQ(shown.find(LeaveAlternateScreen) != std::string::npos, static_cast<int>(part) == c.givenBackIn)
        << c.what << ", part " << part;
  }
  if (c.drawsAtTheEnd) {
    const std::string& last = job.shown.back();
    const std::size_t entered = last.find(EnterAlternateScreen);
    ASSERT_NE(entered, std::string::npos) << c.what;
    EXPECT_GT(LitCells(std::string_view(last).substr(entered)), 50u) << c.what << ": the whole picture";
    EXPECT_TRUE(testing_support::EndsWith(last, testing_support::TerminalGivenBack)) << c.what;
  }
  // A stop that cannot be seen gives nothing back.
  const bool seen =
      std::none_of(c.steps.begin(), c.steps.end(), [](const Step& step) { return step.act == Act::Stop; });
  for (const termios& settings : job.whileStopped) {
    if (seen) {
      EXPECT_EQ(settings.c_lflag, job.before.c_lflag) << c.what;
    }
  }
  EXPECT_EQ(job.after.c_lflag, job.before.c_lflag) << c.what << ": echo and the other local modes are as before";
  EXPECT_EQ(job.after.c_iflag, job.before.c_iflag) << c.what;
  EXPECT_EQ(Leftovers(frames), std::vector<std::string>{}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobControl,
    testing::Values(
        JobCase{"started in the background", true, {}, platform::ExitFinished, 0, -1, false},
        JobCase{"started in the background and ended there", true, {{Act::Term, 30}}, 128 + SIGTERM, 0, -1, false},
        JobCase{"started in the background and brought forward",
                true,
                {{Act::Forward, 60}},
                platform::ExitFinished,
                0,
                -1,
                true},
        JobCase{
            "Ctrl-Z, bg, SIGTERM", false, {{Act::CtrlZ, 20}, {Act::Bg}, {Act::Term, 60}}, 128 + SIGTERM, 2, -1, false},
        JobCase{"Ctrl-Z, bg, and the run ends there",
                false,
                {{Act::CtrlZ, 20}, {Act::Bg}},
                platform::ExitFinished,
                2,
                -1,
                false},
        JobCase{"Ctrl-Z, bg, fg",
                false,
                {{Act::CtrlZ, 20}, {Act::Bg}, {Act::Forward, 80}},
                platform::ExitFinished,
                2,
                -1,
                true},
        JobCase{"Ctrl-Z while the terminal takes no output, then bg",
                false,
                {{Act::CtrlZ, 20, {}, true}, {Act::Bg}, {Act::Term, 80}},
                128 + SIGTERM,
                2,
                -1,
                false},
        // The stop is not seen, so the screen stays taken until the run is continued: then,
        // in the background, it is given back at once.
        JobCase{"SIGSTOP, bg", false, {{Act::Stop, 20}, {Act::Bg}, {Act::Term, 80}}, 128 + SIGTERM, 2, 2, false}),
    [](const testing::TestParamInfo<JobCase>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace dotsphere
