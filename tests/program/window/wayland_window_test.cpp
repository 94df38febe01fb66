// The window on a Wayland compositor without an X display: weston's headless backend, which has
// no keyboard or pointer, read back through its screenshooter; and weston nested in a private X
// server, whose keyboard the server's key presser drives; and kwin, which tells the window a
// fractional scale.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "platform/exit_status.hpp"
#include "support/kwin_session.hpp"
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

// Whether `shot` is the full redraw of one of the frames written so far from `oldest` on, at the
// shot's size, but for the `hidden` by `hidden` square at its top left corner.
bool ShowsAWrittenFrame(const WaylandScreenshot& shot, const fs::path& frames, int hidden = 0, int oldest = 0) {
  const host::WindowLayout layout = host::LayoutPicture(shot.width, shot.height, host::Aspect::Original);
  host::SharpScaler scaler;
  scaler.Configure(layout);
  for (int frame = FramesWritten(frames) - 1; frame >= std::max(oldest, 0); --frame) {
    const auto decoded = testing_support::ReadPng((frames / testing_support::FrameFileName(frame)).string());
    if (!decoded || decoded->pixels.size() != platform::ScreenBytes) continue;
    std::vector<std::uint32_t> expected =
        testing_support::WindowPicture(decoded->pixels, shot.width, shot.height, layout, scaler);
    std::vector<std::uint32_t> shown = shot.pixels;
    for (int y = 0; y < std::min(hidden, shot.height); ++y) {
      const auto row = static_cast<std::ptrdiff_t>(y) * shot.width;
      std::fill_n(expected.begin() + row, std::min(hidden, shot.width), 0u);
      std::fill_n(shown.begin() + row, std::min(hidden, shot.width), 0u);
    }
    if (expected == shown) return true;
  }
  return false;
}

// Ends a run with SIGTERM when the steps that watch it are over, also when a failed assertion
// leaves them early: not left to its last frame, hours away at the slow rates.
class EndsWithSigterm {
 public:
  explicit EndsWithSigterm(int pid) : pid_(pid) {}
  ~EndsWithSigterm() { kill(pid_, SIGTERM); }
  EndsWithSigterm(const EndsWithSigterm&) = delete;
  EndsWithSigterm& operator=(const EndsWithSigterm&) = delete;

 private:
  int pid_;
};

// Waits until a shot `capture` takes shows the full redraw of a frame written lately, and fails
// with `what` when none does in time; the last shot taken is left in `last`.
void ExpectAWrittenFrameShown(const std::function<std::optional<WaylandScreenshot>()>& capture, const fs::path& frames,
                              const char* what, std::optional<WaylandScreenshot>& last) {
  const bool shown = WaitUntil(
      [&] {
        // Each frame is written just before it is shown, so a shot shows the last frame written
        // before it began, or the one before. Only those and later ones are compared: each
        // comparison is slow at this size, and a shot that matches none would otherwise cost one
        // for every frame of the run so far, which a loaded machine could spend the whole wait on.
        const int written = FramesWritten(frames);
        if (written == 0) return false;
        last = capture();
        return last && ShowsAWrittenFrame(*last, frames, 0, written - 2);
      },
      Patience);
  EXPECT_TRUE(shown) << what << ": the output never showed a frame's full redraw"
                     << (last ? " (" + std::to_string(last->width) + "x" + std::to_string(last->height) + ")"
                              : std::string(", and no screenshot was taken"));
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
        ExpectAWrittenFrameShown([&] { return wayland->CaptureScreen(); }, frames, c.what, last);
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

struct FractionalCase {
  const char* what;
  double scale;
  std::array<int, 2> output;  // in logical pixels
  std::vector<std::string> arguments;
  // What the window must send: its buffer in the screen's pixels (wl_shm_pool.create_buffer's
  // size, stride and format) and that buffer's place on the screen, in logical pixels.
  std::string buffer;
  std::string destination;
};

void PrintTo(const FractionalCase& c, std::ostream* out) { *out << c.what; }

// A 640x400 output at 1.5 is 960x600 pixels, whose whole scale for older clients is 2.
class KwinWindow : public testing::Test {
 protected:
  void Start(double scale, std::array<int, 2> output = {640, 400}) {
    kwin.emplace(output[0], output[1], scale);
    // script/setup installs kwin: in CI its absence is a broken set-up, not a reason to skip.
    if (!kwin->Available() && std::getenv("CI") != nullptr) FAIL() << "no kwin compositor started";
    if (!kwin->Available())
      GTEST_SKIP() << "no kwin compositor to open windows on (packages kwin-wayland, dbus-daemon, libglib2.0-bin)";
  }

  std::optional<testing_support::KwinSession> kwin;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
};

class WaylandFractionalScale : public KwinWindow, public testing::WithParamInterface<FractionalCase> {};

// A compositor that tells a fractional scale gets a buffer of the screen's own pixels, the
// window's logical size at that scale, shown at the logical size: not a buffer at the next
// whole scale, which the compositor would shrink and blur. The protocol log libwayland writes
// for the program (WAYLAND_DEBUG) shows what the window sent.
TEST_P(WaylandFractionalScale, DrawsAtTheScreensOwnResolution) {
  const FractionalCase& c = GetParam();
  Start(c.scale, c.output);
  if (IsSkipped() || HasFailure()) return;
  const fs::path log = scratch / "protocol.log";
  std::vector<std::string> arguments{
      "/bin/sh", "-c", "log=$1; shift; exec \"$@\" 2>\"$log\"", "sh", log, Program, "--display", "window",
      "--rate",  "2"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  std::vector<std::string> environment = kwin->Environment();
  environment.emplace_back("WAYLAND_DEBUG=client");
  const auto sent = [&] {
    std::ifstream file(log);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const std::string buffer = ", 0, " + c.buffer + ")";
  const std::string placed = ".set_destination(" + c.destination + ")";
  // Such a buffer made, then placed and attached.
  const auto shownAtScale = [&] {
    const std::string text = sent();
    const std::size_t made = text.find(buffer);
    const std::size_t place = made == std::string::npos ? std::string::npos : text.find(placed, made);
    return place != std::string::npos && text.find(".attach(", place) != std::string::npos;
  };
  const ProcessResult result = testing_support::RunProcess(
      arguments,
      [&](int pid) {
        EXPECT_TRUE(WaitUntil(shownAtScale, Patience))
            << c.what << ": no " << c.buffer << " buffer shown at " << c.destination << " in\n"
            << sent();
        kill(pid, SIGTERM);
      },
      environment);
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << sent();
  EXPECT_EQ(sent().find("set_buffer_scale("), std::string::npos) << "a viewport's buffer keeps the scale of 1";
}

INSTANTIATE_TEST_SUITE_P(
    Kwin, WaylandFractionalScale,
    testing::Values(
        FractionalCase{"Windowed150", 1.5, {640, 400}, {"--scale", "1"}, "480, 360, 1920, 1", "320, 240"},
        FractionalCase{"Fullscreen125", 1.25, {640, 400}, {"--fullscreen"}, "800, 500, 3200, 1", "640, 400"},
        // --scale 3's 960x720 fits the 1000x800 output, which is no larger than 750x600 at the
        // whole scale of 2.
        FractionalCase{"FittedToTheLogicalOutput", 1.5, {1000, 800}, {}, "1440, 1080, 5760, 1", "960, 720"}),
    [](const testing::TestParamInfo<FractionalCase>& info) { return std::string(info.param.what); });

struct FractionalPicture {
  const char* what;
  double scale;
  int width;  // the output's pixels
  int height;
};

void PrintTo(const FractionalPicture& c, std::ostream* out) { *out << c.what; }

class WaylandFractionalPictures : public KwinWindow, public testing::WithParamInterface<FractionalPicture> {};

// Fullscreen at a fractional scale, the output's own pixels hold the exact picture scaled from
// 320x200, read back from kwin: none that the compositor resampled from another size.
TEST_P(WaylandFractionalPictures, ShowTheFramesInTheScreensOwnPixels) {
  const FractionalPicture& c = GetParam();
  Start(c.scale);
  if (IsSkipped() || HasFailure()) return;
  const fs::path frames = scratch / "frames";
  std::optional<WaylandScreenshot> last;
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--fullscreen", "--rate", "2", "--seed", "77", "--frames", frames},
      [&](int pid) {
        ExpectAWrittenFrameShown([&] { return kwin->CaptureScreen(); }, frames, c.what, last);
        kill(pid, SIGTERM);
      },
      kwin->Environment());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->width, c.width);
  EXPECT_EQ(last->height, c.height);
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Kwin, WaylandFractionalPictures,
                         testing::Values(FractionalPicture{"At150", 1.5, 960, 600},
                                         FractionalPicture{"At125", 1.25, 800, 500}),
                         [](const testing::TestParamInfo<FractionalPicture>& info) {
                           return std::string(info.param.what);
                         });

// A window the compositor makes ever larger (kwin lets a script or a drag do so, 30000 logical
// pixels a side being 45000 at 1.5) keeps drawing in buffers of at most 8192 pixels a side,
// more than any screen has: not one of gigabytes that stalls the run.
TEST_F(KwinWindow, AWindowMadeHugeKeepsItsBuffersWithinBounds) {
  Start(1.5);
  if (IsSkipped() || HasFailure()) return;
  const fs::path frames = scratch / "frames";
  const fs::path log = scratch / "protocol.log";
  std::vector<std::string> environment = kwin->Environment();
  environment.emplace_back("WAYLAND_DEBUG=client");
  const auto sent = [&] {
    std::ifstream file(log);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const ProcessResult result = testing_support::RunProcess(
      {"/bin/sh", "-c", "log=$1; shift; exec \"$@\" 2>\"$log\"", "sh", log, Program, "--display", "window", "--scale",
       "1", "--rate", "10", "--frames", frames},
      [&](int pid) {
        const EndsWithSigterm ending(pid);
        ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        EXPECT_TRUE(
            kwin->RunScript("for (const window of workspace.clientList())"
                            "  if (window.resourceClass == 'dotsphere')"
                            "    window.frameGeometry = {x: 0, y: 0, width: 30000, height: 30000};"));
        // The window's picture drawn at the bound, then the next frames still shown.
        const auto bounded = [&] {
          const std::string text = sent();
          const std::size_t made = text.find(", 0, 8192, 8192, 32768, 1)");
          return made != std::string::npos && text.find(".set_destination(8192, 8192)", made) != std::string::npos;
        };
        EXPECT_TRUE(WaitUntil(bounded, Patience)) << "no 8192x8192 buffer shown in\n" << sent().substr(0, 20000);
        const int shown = FramesWritten(frames);
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) >= shown + 3; }, Patience)) << "the run stalled";
      },
      environment);
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM));
  EXPECT_NE(sent().find(".configure(30000, 30000,"), std::string::npos) << "kwin never asked for the huge size";
}

// How many of the window's shared memory buffers `pid` has mapped.
int MappedBuffers(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  int mapped = 0;
  for (std::string line; std::getline(maps, line);) mapped += line.find("/memfd:dotsphere-window") != std::string::npos;
  return mapped;
}

// Fullscreen, windowed and fullscreen again at 1.5, as a user's F11 or the compositor's own
// menu switches it: each change makes the window's buffers anew, and the picture after the
// last is still exact, and the buffers of the sizes gone are let go.
TEST_F(KwinWindow, SwitchedToFullscreenAndBackDrawsExactlyAgain) {
  Start(1.5);
  if (IsSkipped() || HasFailure()) return;
  const fs::path frames = scratch / "frames";
  const auto fullscreen = [&](bool on) {
    return kwin->RunScript(std::string("for (const window of workspace.clientList())"
                                       "  if (window.resourceClass == 'dotsphere') window.fullScreen = ") +
                           (on ? "true;" : "false;"));
  };
  std::optional<WaylandScreenshot> last;
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--rate", "2", "--seed", "77", "--frames", frames},
      [&](int pid) {
        const EndsWithSigterm ending(pid);
        ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        const auto capture = [&] { return kwin->CaptureScreen(); };
        EXPECT_TRUE(fullscreen(true));
        ExpectAWrittenFrameShown(capture, frames, "fullscreen", last);
        EXPECT_TRUE(fullscreen(false));
        // Windowed, the output holds the window and the desktop around it: no frame's full redraw.
        EXPECT_TRUE(WaitUntil(
            [&] {
              last = capture();
              return last && !ShowsAWrittenFrame(*last, frames, 0, FramesWritten(frames) - 2);
            },
            Patience))
            << "the window never left fullscreen";
        EXPECT_TRUE(fullscreen(true));
        ExpectAWrittenFrameShown(capture, frames, "fullscreen again", last);
        // Two buffers at the most: one the compositor shows, one to draw the next frame in.
        EXPECT_LE(MappedBuffers(pid), 2);
        EXPECT_GE(MappedBuffers(pid), 1) << "no buffer found in the program's memory map";
      },
      kwin->Environment());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->width, 960);
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

// The processes `pid` has started and not yet waited for.
std::vector<int> ChildrenOf(int pid) {
  std::ifstream listed("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> children;
  for (int child = 0; listed >> child;) children.push_back(child);
  return children;
}

// Whether `pid` has ended: gone, or a zombie its new parent has not yet reaped.
bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t name = text.rfind(") ");
  return name == std::string::npos || text.compare(name + 2, 1, "Z") == 0;
}

// A test killed mid-way, as a timeout does, takes its kwin and kwin's bus with it: nothing
// left running for the next test to meet on the same socket name.
TEST(KwinSessionLifetime, EndsWithATestKilledMidway) {
  std::array<int, 2> ready{};
  ASSERT_EQ(pipe(ready.data()), 0);
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    close(ready[0]);
    const testing_support::KwinSession kwin(640, 400, 1.5);
    const char answer = kwin.Available() ? 'y' : 'n';
    if (write(ready[1], &answer, 1) == 1) pause();
    _exit(1);
  }
  close(ready[1]);
  pollfd told{ready[0], POLLIN, 0};
  char answer = 'n';
  if (poll(&told, 1, static_cast<int>(3 * Patience * 1000)) == 1 && read(ready[0], &answer, 1) != 1) answer = 'n';
  close(ready[0]);
  const std::vector<int> helpers = ChildrenOf(test);
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  const bool ended = WaitUntil([&] { return std::all_of(helpers.begin(), helpers.end(), Ended); }, Patience);
  for (const int helper : helpers) kill(helper, SIGKILL);
  if (answer != 'y' && std::getenv("CI") != nullptr) FAIL() << "no kwin compositor started";
  if (answer != 'y') GTEST_SKIP() << "no kwin compositor to start";
  EXPECT_EQ(helpers.size(), 2u) << "kwin and its bus";
  EXPECT_TRUE(ended) << "kwin or its bus runs on after the test";
}

// libdecor draws the title bar with the fonts fontconfig finds: one that cannot read its
// configuration says so on stderr, which the user would see beside the program's own lines.
TEST_F(WaylandWindow, ABrokenFontConfigurationPrintsNothing) {
  Start({640, 480, 1});
  if (IsSkipped() || HasFailure()) return;
  std::vector<std::string> environment = wayland->Environment();
  environment.push_back("FONTCONFIG_FILE=" + (scratch / "missing.conf").string());
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--rate", "20", "--frames", frames},
      [&](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        kill(pid, SIGTERM);
      },
      environment);
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

// weston in a window of a private X server: a compositor with a seat, whose keyboard is the X
// server's, so that keys pressed in weston's X window reach the program's Wayland window, which
// has no X display of its own. The compositor's protocol log shows what the window was told
// and what it asked for.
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
    ASSERT_TRUE(wayland->FollowProtocol()) << "weston's protocol log cannot be followed";
  }

  // The protocol log's lines that hold each of `parts`, oldest first.
  std::vector<std::string> Messages(std::initializer_list<std::string_view> parts) const {
    std::vector<std::string> found;
    std::istringstream log(wayland->ProtocolLog());
    for (std::string line; std::getline(log, line);)
      if (std::all_of(parts.begin(), parts.end(),
                      [&](std::string_view part) { return line.find(part) != std::string::npos; }))
        found.push_back(line);
    return found;
  }

  // What the window last asked for or was told of `message`, arguments and all; empty before.
  std::string Latest(const char* direction, const char* message) const {
    const std::vector<std::string> found = Messages({direction, " xdg_toplevel@", message});
    return found.empty() ? std::string() : found.back().substr(found.back().find(message));
  }

  std::string Title() const { return Latest(" rq ", ".set_title("); }

  // Presses `keys` once the window has the keyboard, again only when the compositor handed the
  // window no key: a press may come before weston's X window has the server's keyboard, and one
  // pressed twice would switch or step twice.
  bool Press(const std::string& keys) {
    const auto keyEvents = [&] { return Messages({" ev wl_keyboard@", ".key("}).size(); };
    if (!WaitUntil([&] { return !Messages({" ev wl_keyboard@", ".enter("}).empty(); }, Patience)) return false;
    const std::size_t before = keyEvents();
    return WaitUntil([&] { return x11.PressKeys(keys) && WaitUntil([&] { return keyEvents() > before; }, 5); },
                     Patience);
  }

  testing_support::X11Session x11{800, 600};
  std::optional<WaylandSession> wayland;
  Window compositorWindow = 0;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
  const fs::path frames = scratch / "frames";
};

// What a key is seen to do: the window closed, the window over the whole output and back, or
// the title that tells the rate.
enum class Answer { WindowCloses, Fullscreen, Windowed, Titled };

struct KeyStep {
  const char* keys;
  Answer answer;
  const char* title = "";
};

struct KeyCase {
  const char* what;
  std::vector<KeyStep> steps;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what; }

class WaylandKeys : public WaylandSeat, public testing::WithParamInterface<KeyCase> {
 protected:
  // Whether the window has shown `step`'s answer by the deadline.
  bool Answered(const KeyStep& step) {
    const auto fillsTheOutput = [&] { return Latest(" ev ", ".configure(").starts_with(".configure(640, 480,"); };
    // Drawn in the whole output: the picture read back is a frame's full redraw at its size. The
    // program sets no pointer image, so the compositor may go on drawing the one it had: the
    // pointer is put in the corner, which the comparison leaves out.
    const auto drawnFullscreen = [&] {
      const std::optional<testing_support::Geometry> output = x11.GeometryOf(compositorWindow);
      if (!output || !x11.MovePointer(output->x, output->y)) return false;
      const std::optional<WaylandScreenshot> shot = wayland->CaptureScreen();
      return shot && shot->width == 640 && ShowsAWrittenFrame(*shot, frames, 64);
    };
    switch (step.answer) {
      case Answer::WindowCloses:
        // The rest of the frames come unpaced once the window is closed.
        return WaitUntil([&] { return FramesWritten(frames) == 400; }, Patience);
      case Answer::Fullscreen:
        return WaitUntil([&] { return fillsTheOutput() && drawnFullscreen(); }, Patience);
      case Answer::Windowed:
        return WaitUntil([&] { return !fillsTheOutput() && !drawnFullscreen(); }, Patience);
      case Answer::Titled:
        return WaitUntil([&] { return Title() == ".set_title(\"" + std::string(step.title) + "\")"; }, Patience);
    }
    return false;
  }
};

// At a tenth of the rate a frame stays ten seconds, time enough for every step while the first
// frame is on show. A failed step ends the run rather than leave it running.
TEST_P(WaylandKeys, DoWhatTheyDoInAnXWindow) {
  const KeyCase& c = GetParam();
  const bool ends = c.steps.back().answer == Answer::WindowCloses;
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--scale", "1", "--seed", "3", "--rate", "0.1", "--frames", frames},
      [&](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        for (const KeyStep& step : c.steps) {
          if (!Press(step.keys)) {
            ADD_FAILURE() << step.keys << " never reached the window";
            break;
          }
          if (!Answered(step)) {
            ADD_FAILURE() << step.keys << " (step " << &step - c.steps.data() << "): no answer; last title " << Title()
                          << ", last configure " << Latest(" ev ", ".configure(");
            break;
          }
        }
        if (!ends || HasFailure()) kill(pid, SIGTERM);
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, ends ? platform::ExitCtrlBreak : platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.out, ends ? "^C\n" : "");
  EXPECT_EQ(result.err, "");
  if (ends) {
    EXPECT_EQ(FramesWritten(frames), 400) << "every frame is still made";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WaylandKeys,
    testing::Values(KeyCase{"Q", {{"q", Answer::WindowCloses}}}, KeyCase{"Escape", {{"Escape", Answer::WindowCloses}}},
                    KeyCase{"F11SwitchesFullscreenOnAndOff", {{"F11", Answer::Fullscreen}, {"F11", Answer::Windowed}}},
                    // The starting rate is left out of the title.
                    KeyCase{"BracketsStepTheRateAndBackspaceRestoresIt",
                            {{"bracketright", Answer::Titled, "dotsphere - 0.2 Hz"},
                             {"bracketright", Answer::Titled, "dotsphere - 0.4 Hz"},
                             {"bracketleft", Answer::Titled, "dotsphere - 0.2 Hz"},
                             {"BackSpace", Answer::Titled, "dotsphere"}}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

// Where the close button of the window's title bar is on the output, found by the picture's
// black: the bottom of the 320x240 window, above which libdecor draws the title bar with the
// close button at its right end.
std::optional<std::array<int, 2>> CloseButton(const WaylandScreenshot& shot) {
  const auto black = [](std::uint32_t pixel) { return pixel == 0; };
  int bottom = -1;
  int left = 0;
  int right = 0;
  for (int y = 0; y < shot.height; ++y) {
    const auto row = shot.pixels.begin() + static_cast<std::ptrdiff_t>(y) * shot.width;
    if (std::count_if(row, row + shot.width, black) < 300) continue;
    bottom = y;
    left = static_cast<int>(std::find_if(row, row + shot.width, black) - row);
    right = shot.width - 1 -
            static_cast<int>(
                std::find_if(std::make_reverse_iterator(row + shot.width), std::make_reverse_iterator(row), black) -
                std::make_reverse_iterator(row + shot.width));
  }
  if (bottom < 0 || right - left + 1 != 320) return std::nullopt;
  return std::array<int, 2>{right - 15, bottom - 239 - 12};
}

// libdecor's close button, clicked with the server's pointer, asks the program to close its
// window, which ends the run as closing an X window does.
TEST_F(WaylandSeat, TheCloseButtonEndsTheRunAsClosingAnXWindowDoes) {
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--scale", "1", "--seed", "3", "--rate", "0.1", "--frames", frames},
      [&](int pid) {
        std::optional<std::array<int, 2>> button;
        EXPECT_TRUE(WaitUntil(
            [&] {
              const std::optional<WaylandScreenshot> shot = wayland->CaptureScreen();
              return FramesWritten(frames) > 0 && shot && (button = CloseButton(*shot));
            },
            Patience))
            << "no 320x240 window on the output";
        const std::optional<testing_support::Geometry> output = x11.GeometryOf(compositorWindow);
        // weston may miss a move of the pointer that starts inside its X window: it is moved in
        // from outside until the window is told the pointer is over it, then clicked.
        const std::vector<std::string> windows = Messages({" rq xdg_toplevel@", ".set_title("});
        // "client 0x... ", as the log names the program's connection.
        std::string client = "no window";
        if (!windows.empty()) {
          const std::string& line = windows.front();
          const std::size_t start = line.find(" client ");
          client = line.substr(start, line.find(" rq ", start) - start + 1);
        }
        const auto entered = [&] { return Messages({client, " ev wl_pointer@", ".enter("}).size(); };
        const auto pointAtTheButton = [&] {
          const std::size_t before = entered();
          return x11.MovePointer(output->x + output->width + 10, output->y) &&
                 x11.MovePointer(output->x + (*button)[0], output->y + (*button)[1]) &&
                 WaitUntil([&] { return entered() > before; }, 3);
        };
        if (!button || !output || !WaitUntil(pointAtTheButton, Patience) || !x11.Click() ||
            !WaitUntil([&] { return FramesWritten(frames) == 400; }, Patience)) {
          ADD_FAILURE() << "the click did not close the window";
          kill(pid, SIGTERM);
        }
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.out, "^C\n");
  EXPECT_EQ(result.err, "");
}

// A surface shows no pointer until its client sets one: over the picture the window sets the
// theme's arrow, in answer to the pointer's coming (the same serial). Fullscreen, the whole
// output is the picture.
TEST_F(WaylandSeat, ThePointerOverThePictureIsAnArrow) {
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--fullscreen", "--rate", "0.1", "--frames", frames},
      [&](int pid) {
        const EndsWithSigterm ending(pid);
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        const std::optional<testing_support::Geometry> output = x11.GeometryOf(compositorWindow);
        ASSERT_TRUE(output);
        const std::vector<std::string> shells = Messages({" rq xdg_wm_base@", ".get_xdg_surface("});
        ASSERT_FALSE(shells.empty()) << wayland->ProtocolLog();
        // "get_xdg_surface(new id xdg_surface@9, wl_surface@3)": the window's own surface.
        const std::string& shell = shells.front();
        const std::size_t named = shell.rfind("wl_surface@");
        ASSERT_NE(named, std::string::npos) << shell;
        const std::string surface = shell.substr(named, shell.find(')', named) - named);
        const auto entered = [&] { return Messages({" ev wl_pointer@", ".enter(", surface + ","}); };
        // weston may miss a move that starts inside its X window: the pointer comes from outside.
        EXPECT_TRUE(WaitUntil(
            [&] {
              const std::size_t before = entered().size();
              return x11.MovePointer(output->x + output->width + 10, output->y) &&
                     x11.MovePointer(output->x + output->width / 2, output->y + output->height / 2) &&
                     WaitUntil([&] { return entered().size() > before; }, 3);
            },
            Patience))
            << "the pointer never came over " << surface;
        const std::vector<std::string> enters = entered();
        ASSERT_FALSE(enters.empty());
        const std::string& enter = enters.back();
        const std::size_t open = enter.find(".enter(") + std::string_view(".enter(").size();
        const std::string serial = enter.substr(open, enter.find(',', open) - open);
        // "client 0x... ", as the log names the program's connection.
        const std::size_t start = enter.find(" client ");
        const std::string client = enter.substr(start, enter.find(" ev ", start) - start + 1);
        EXPECT_TRUE(WaitUntil(
            [&] {
              return !Messages({client, " rq wl_pointer@", ".set_cursor(" + serial + ", wl_surface@"}).empty();
            },
            Patience))
            << "no pointer set for serial " << serial << " in\n"
            << wayland->ProtocolLog();
      },
      wayland->Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(SIGTERM)) << result.err;
  EXPECT_EQ(result.err, "");
}

// The frame on show, held by the slow rate: the file holds its palette indices.
TEST_F(WaylandSeat, F12SavesTheFrameOnShow) {
  const fs::path shots = scratch / "shots";
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--seed", "9", "--rate", "0.1", "--frames", frames, "--screenshot-dir", shots},
      [&](int pid) {
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        EXPECT_TRUE(Press("F12") && WaitUntil([&] { return ScreenshotSaved(shots); }, Patience)) << "nothing saved";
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
        EXPECT_TRUE(Press("F12") && WaitUntil([&] { return ScreenshotSaved(shots); }, Patience));
        const auto pressed = std::chrono::steady_clock::now();
        EXPECT_TRUE(Press("space") && Press("period"));
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) >= 2; }, Patience));
        EXPECT_TRUE(Press("period"));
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
