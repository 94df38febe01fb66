// The window system going away under a running window: one line, status 1, and the same
// clean-up as any other failure, never Xlib's own message.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/exit_status.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"
#include "support/x11_session.hpp"  // last: Xlib defines None, Bool and Status as macros

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::Program;
using testing_support::X11Session;

// Loose bound for what a loaded machine does in well under a second.
constexpr double Patience = 20;

struct LossCase {
  const char* what;
  void (*loseIt)(::Display* display, Window window);
};

void PrintTo(const LossCase& loss, std::ostream* out) { *out << loss.what; }

// Each loss with and without a window manager: under one, the window is reparented into the
// manager's frame, and the manager reacts to the loss too.
using LossSetting = std::tuple<LossCase, bool>;

class WindowLoss : public testing::TestWithParam<LossSetting> {
 protected:
  void SetUp() override {
    if (!x11.Available() && std::getenv("CI") != nullptr) FAIL() << "no virtual X server (Xvfb) could be started";
    if (!x11.Available()) GTEST_SKIP() << "no virtual X server (Xvfb) to open windows on";
    if (std::get<bool>(GetParam())) {
      ASSERT_TRUE(x11.StartWindowManager(Patience)) << "openbox did not take over the screen";
    }
  }

  X11Session x11;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
};

TEST_P(WindowLoss, IsOneLineAndLeavesNoTemporary) {
  const fs::path frames = scratch / "frames";
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--rate", "50", "--frames", frames, "--record", scratch / "run.gif"},
      [&](int pid) {
        const auto window = x11.WaitForWindow("dotsphere", Patience);
        ASSERT_TRUE(window) << "no window titled dotsphere appeared";
        // A connection of our own, as another client (xkill, xdotool) has.
        ::Display* other = XOpenDisplay(x11.Name().c_str());
        ASSERT_NE(other, nullptr);
        std::get<LossCase>(GetParam()).loseIt(other, *window);
        XSync(other, False);
        XCloseDisplay(other);
        // The run's 400 frames take 8 s: a program still there long after is stuck.
        EXPECT_TRUE(testing_support::AwaitEndOrKill(pid, Patience)) << "the program hangs once its window is lost";
      },
      x11.Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("dotsphere: lost ")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(testing_support::EntryNames(scratch), std::vector<std::string>{"frames"}) << "no recording, whole or half";
  for (const std::string& name : testing_support::EntryNames(frames)) EXPECT_TRUE(name.starts_with("frame-")) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowLoss,
    testing::Combine(testing::Values(LossCase{"KilledAsXkillDoes",
                                              [](::Display* display, Window window) { XKillClient(display, window); }},
                                     LossCase{
                                         "DestroyedFromOutside",
                                         [](::Display* display, Window window) { XDestroyWindow(display, window); }}),
                     testing::Values(false, true)),  // Xlib's Bool macro hides testing::Bool
    [](const testing::TestParamInfo<LossSetting>& info) {
      return std::string(std::get<LossCase>(info.param).what) +
             (std::get<bool>(info.param) ? "UnderAWindowManager" : "WithoutOne");
    });

}  // namespace
}  // namespace dotsphere
