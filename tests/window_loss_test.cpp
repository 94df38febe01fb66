// The window system going away under a running window: one line, status 1, and the same
// clean-up as any other failure, never Xlib's own message.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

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

// Runs the program with a window on a private X server, takes the window or its client away over a
// second connection, and checks how the program ends. Each LossCase supplies one way of taking it
// away. The test waits for the window, applies the loss, then looks at the exit status, the output
// and the files left behind.
struct LossCase {
  const char* what;
  void (*loseIt)(::Display* display, Window window);
};

class WindowLoss : public testing::TestWithParam<LossCase> {
 protected:
  // The CI check has to come first, as GTEST_SKIP returns from SetUp and would hide the failure.
  void SetUp() override {
    if (!x11.Available() && std::getenv("CI") != nullptr) FAIL() << "no virtual X server (Xvfb) could be started";
    if (!x11.Available()) GTEST_SKIP() << "no virtual X server (Xvfb) to open windows on";
  }

  X11Session x11;
  testing_support::ScratchFolder scratchFolder;
  // Bound to scratchFolder, so it must stay declared after it: members are initialised in order of
  // declaration.
  const fs::path& scratch = scratchFolder.path();
};

TEST_P(WindowLoss, IsOneLineAndLeavesNoTemporary) {
  const fs::path frames = scratch / "frames";
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--rate", "50", "--frames", frames, "--record", scratch / "run.gif"},
      [&](int) {
        const auto window = x11.WaitForWindow("dotsphere", 30);
        ASSERT_TRUE(window) << "no window titled dotsphere appeared";
        // A connection of our own, as another client (xkill, a window manager) has.
        ::Display* other = XOpenDisplay(x11.Name().c_str());
        ASSERT_NE(other, nullptr);
        GetParam().loseIt(other, *window);
        // The Xlib calls only queue a request; XSync sends it and waits until the server has
        // handled it.
        XSync(other, False);
        XCloseDisplay(other);
      },
      {"DISPLAY=" + x11.Name()});
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("dotsphere: lost ")) << result.err;
  // One newline in all, so a message from Xlib on top of the program's own would fail here.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  // A finished recording or a temporary file beside it would show up as a further entry.
  EXPECT_EQ(testing_support::EntryNames(scratch), std::vector<std::string>{"frames"}) << "no recording, whole or half";
  // Frames written before the loss may stay, but a leftover under another kind of name is caught.
  for (const std::string& name : testing_support::EntryNames(frames)) EXPECT_TRUE(name.starts_with("frame-")) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowLoss,
    testing::Values(LossCase{"the client killed, as xkill does",
                             [](::Display* display, Window window) { XKillClient(display, window); }},
                    LossCase{"the window destroyed from outside",
                             [](::Display* display, Window window) { XDestroyWindow(display, window); }}));

}  // namespace
}  // namespace dotsphere
