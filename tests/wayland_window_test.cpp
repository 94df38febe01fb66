// The window on a Wayland compositor without an X display: weston's headless backend, which has
// no keyboard or pointer, read back through its screenshooter; and weston nested in a private X
// server, whose keyboard the server's key presser drives.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Whether a screenshot is in `folder`, whole: not the temporary it is written as.
bool ScreenshotSaved(const fs::path& folder) {
  if (!fs::exists(folder)) return false;
  const std::vector<std::string> names = testing_support::EntryNames(folder);
  return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".png"); });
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

// weston in a window of a private X server: a compositor with a seat, whose keyboard is the X
// server's, so that keys pressed in weston's X window reach the program's Wayland window, which
// has no X display of its own.
class WaylandSeat : public testing::Test {
 protected:
  void SetUp() override {
    if (!x11.Available() && std::getenv("CI") != nullptr) FAIL() << "no X server (Xvfb) started";
    if (!x11.Available()) GTEST_SKIP() << "no X server (Xvfb) to nest a compositor in";
    wayland.emplace(640, 480, x11.Name());
    if (!wayland->Available() && std::getenv("CI") != nullptr) FAIL() << "no nested Wayland compositor started";
    if (!wayland->Available()) GTEST_SKIP() << "no weston to nest in the X server";
    ASSERT_TRUE(WaitUntil([&] { return !x11.TopLevelWindows().empty(); }, Patience)) << "weston shows no window";
    compositorWindow = x11.TopLevelWindows().front();
    x11.Focus(compositorWindow);
  }

  // Presses `keys` until `answered`: a key may come before the window has the keyboard.
  bool PressUntil(const std::string& keys, const std::function<bool()>& answered) {
    return WaitUntil([&] { return x11.PressKeys(keys) && WaitUntil(answered, 2); }, Patience);
  }

  testing_support::X11Session x11{800, 600};
  std::optional<WaylandSession> wayland;
  Window compositorWindow = 0;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
  const fs::path frames = scratch / "frames";
};

// The runs below hold each frame ten seconds: a failed step goes on to the end of the run's
// lambda, which ends it, rather than leave it running.
class WaylandQuitKeys : public WaylandSeat, public testing::WithParamInterface<const char*> {};

// At a tenth of the rate a frame stays ten seconds: all 400 written means the run ended early,
// the rest written unpaced.
TEST_P(WaylandQuitKeys, EndTheRun) {
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--seed", "3", "--rate", "0.1", "--frames", frames},
      [&](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        EXPECT_TRUE(PressUntil(GetParam(), [&] { return FramesWritten(frames) == 400; })) << "the key was ignored";
        EXPECT_TRUE(testing_support::AwaitEndOrKill(pid, Patience));
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.out, "^C\n");
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Keys, WaylandQuitKeys, testing::Values("q", "Escape"));

// The frame on show, held by the slow rate: the file holds its palette indices.
TEST_F(WaylandSeat, F12SavesTheFrameOnShow) {
  const fs::path shots = scratch / "shots";
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--seed", "9", "--rate", "0.1", "--frames", frames, "--screenshot-dir", shots},
      [&](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        EXPECT_TRUE(PressUntil("F12", [&] { return ScreenshotSaved(shots); })) << "nothing saved";
        kill(pid, SIGTERM);
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  ASSERT_EQ(testing_support::EntryNames(shots).size(), 1u);
  const fs::path saved = shots / testing_support::EntryNames(shots).front();
  EXPECT_TRUE(saved.filename().string().starts_with("dotsphere-9-frame-0")) << saved;
  const auto shot = testing_support::ReadPng(saved.string());
  const auto shown = testing_support::ReadPng((frames / testing_support::FrameFileName(0)).string());
  ASSERT_TRUE(shot && shown);
  EXPECT_TRUE(shot->pixels == shown->pixels) << "the file is not the frame on show";
}

// F12's file shows that the window has the keyboard; then, at ten seconds a frame, each frame
// that comes at once is a step taken while paused.
TEST_F(WaylandSeat, SpacePausesAndPeriodSteps) {
  const fs::path shots = scratch / "shots";
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--seed", "4", "--rate", "0.1", "--frames", frames, "--screenshot-dir", shots},
      [&](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        EXPECT_TRUE(PressUntil("F12", [&] { return ScreenshotSaved(shots); }));
        const auto pressed = std::chrono::steady_clock::now();
        EXPECT_TRUE(x11.PressKeys("space") && x11.PressKeys("period"));
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) >= 2; }, Patience));
        EXPECT_TRUE(x11.PressKeys("period"));
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) >= 3; }, Patience));
        // Two frames of the slow rate would be twenty seconds: the bound only catches no step.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(), 8.0);
        kill(pid, SIGTERM);
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace dotsphere
