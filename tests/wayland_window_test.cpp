// The window on a Wayland compositor without an X display: weston's headless backend, which has
// no keyboard or pointer, read back through its screenshooter.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "platform/exit_status.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"
#include "support/wayland_session.hpp"
#include "support/window_picture.hpp"
#include "support/x11_session.hpp"  // last: Xlib defines None, Bool and Status as macros

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::Program;
using testing_support::WaitUntil;
using testing_support::WaylandScreenshot;
using testing_support::WaylandSession;

// Loose bound for what a loaded machine does in well under a second.
constexpr double Patience = 20;

int FramesWritten(const fs::path& folder) {
  int written = 0;
  while (fs::exists(folder / testing_support::FrameFileName(written))) ++written;
  return written;
}

// Whether `shot` is the full redraw of one of the frames written so far, at the shot's size.
bool ShowsAWrittenFrame(const WaylandScreenshot& shot, const fs::path& frames) {
  const host::WindowLayout layout = host::LayoutPicture(shot.width, shot.height, host::Aspect::Original);
  host::SharpScaler scaler;
  scaler.Configure(layout);
  for (int frame = FramesWritten(frames) - 1; frame >= 0; --frame) {
    const auto decoded = testing_support::ReadPng((frames / testing_support::FrameFileName(frame)).string());
    if (!decoded || decoded->pixels.size() != platform::ScreenBytes) continue;
    if (testing_support::WindowPicture(decoded->pixels, shot.width, shot.height, layout, scaler) == shot.pixels)
      return true;
  }
  return false;
}

struct Session {
  int width;
  int height;
  int scale;
};

class WaylandWindow : public testing::Test {
 protected:
  void Start(const Session& session) {
    wayland.emplace(session.width, session.height, session.scale);
    // script/setup installs weston: in CI its absence is a broken set-up, not a reason to skip.
    if (!wayland->Available() && std::getenv("CI") != nullptr) FAIL() << "no Wayland compositor (weston) started";
    if (!wayland->Available()) GTEST_SKIP() << "no Wayland compositor (weston) to open windows on";
  }

  std::optional<WaylandSession> wayland;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
  const fs::path frames = scratch / "frames";
};

struct PictureCase {
  const char* what;
  Session session;
  std::vector<std::string> arguments;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.what; }

class WaylandPictures : public WaylandWindow, public testing::WithParamInterface<PictureCase> {};

// Fullscreen, the window is the whole output, whose pixels the screenshot holds: at scale 2 the
// picture must be drawn at twice the window's size, not enlarged by the compositor.
TEST_P(WaylandPictures, ShowTheFramesInTheOutputsOwnPixels) {
  const PictureCase& c = GetParam();
  Start(c.session);
  if (IsSkipped() || HasFailure()) return;
  std::vector<std::string> arguments{Program, "--fullscreen", "--rate", "2", "--seed", "77", "--frames", frames};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  std::optional<WaylandScreenshot> last;
  const ProcessResult result = testing_support::RunProcess(
      arguments,
      [&](int pid) {
        const bool shown = WaitUntil(
            [&] {
              if (FramesWritten(frames) == 0) return false;
              last = wayland->CaptureScreen();
              return last && ShowsAWrittenFrame(*last, frames);
            },
            Patience);
        EXPECT_TRUE(shown) << c.what << ": the output never showed a frame's full redraw"
                           << (last ? " (" + std::to_string(last->width) + "x" + std::to_string(last->height) + ")"
                                    : std::string(", and no screenshot was taken"));
        kill(pid, SIGTERM);
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandPictures,
                         testing::Values(PictureCase{"ChosenByAuto", {400, 300, 1}, {}},
                                         PictureCase{"AtScale2", {400, 300, 2}, {"--display", "window"}},
                                         PictureCase{"AtScale3Wide", {600, 300, 3}, {"--display", "window"}}),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.what); });

// --scale 3's 960x720 does not fit a 500x400 output; scale 1's 320x240 does. Where the shell
// puts the window is its own, so the window is known by its black: the picture's, but for dots.
TEST_F(WaylandWindow, StartsAtTheLargestScaleThatFitsTheOutput) {
  Start({500, 400, 1});
  if (IsSkipped() || HasFailure()) return;
  constexpr int Window = 320 * 240;
  int black = 0;
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--scale", "3", "--rate", "2", "--frames", frames},
      [&](int pid) {
        EXPECT_TRUE(WaitUntil(
            [&] {
              if (FramesWritten(frames) == 0) return false;
              const std::optional<WaylandScreenshot> shot = wayland->CaptureScreen();
              black = shot ? static_cast<int>(std::count(shot->pixels.begin(), shot->pixels.end(), 0u)) : 0;
              return black > Window * 9 / 10 && black <= Window;
            },
            Patience))
            << black << " black pixels, where a 320x240 window has " << Window << " but for its dots";
        kill(pid, SIGTERM);
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
}

TEST_F(WaylandWindow, ACompositorThatGoesAwayEndsTheRunInOneLine) {
  Start({640, 480, 1});
  if (IsSkipped() || HasFailure()) return;
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--rate", "20", "--frames", frames, "--record", scratch / "run.gif"},
      [&](int pid) {
        ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        wayland->Kill();
        EXPECT_TRUE(testing_support::AwaitEndOrKill(pid, Patience)) << "the program hangs once its compositor is gone";
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "dotsphere: lost the connection to the Wayland compositor at " + wayland->Name() + "\n");
  EXPECT_EQ(testing_support::EntryNames(scratch), std::vector<std::string>{"frames"}) << "no recording, whole or half";
}

}  // namespace
}  // namespace dotsphere
