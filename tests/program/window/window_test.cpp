// The window monitor under a private virtual X server, watched from outside as a user would:
// what the window shows is compared pixel for pixel with the full redraw of the frames that
// --frames writes beside it.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "host/output/escape_controls.hpp"
#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "host/window/window_icon.hpp"
#include "platform/exit_status.hpp"
#include "support/png_reader.hpp"
#include "support/private_environment.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"
#include "support/window_picture.hpp"
#include "support/x11_session.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::Geometry;
using testing_support::ProcessResult;
using testing_support::Screenshot;
using testing_support::WaitUntil;
using testing_support::X11Session;

using testing_support::Program;

// Loose bounds for states that a loaded machine reaches in well under a second.
constexpr double Patience = 20;

// What the window must show for each frame: the whole picture drawn afresh at the window's size,
// black around it. Frames are read as --frames writes them during the run.
class FullRedraws {
 public:
  FullRedraws(fs::path folder, int width, int height, host::Aspect aspect = host::Aspect::Original)
      : pictures_(std::move(folder), width, height, aspect) {}

  // The frames written so far. Each is written just before it is shown.
  int Written() {
    while (fs::exists(pictures_.Folder() / testing_support::FrameFileName(written_))) ++written_;
    return written_;
  }

  // The oldest frame a shot taken now may show. Under Wine the window's picture reaches X on
  // Wine's own timer, a few frames after the program drew it at the default rate, and later
  // still on a busy machine.
  int OldestOnShow() { return Written() - 16; }

  // The number of the frame whose full redraw the shot is, from frame `oldest` on.
  std::optional<int> Match(const Screenshot& shot, int oldest) {
    if (shot.width != pictures_.Width() || shot.height != pictures_.Height()) return std::nullopt;
    for (int frame : Since(oldest))
      if (const auto* picture = pictures_.Picture(frame); picture != nullptr && *picture == shot.pixels) return frame;
    return std::nullopt;
  }

  // A shot taken while the window was being updated from frame `oldest` on: each pixel is that
  // of one of the full redraws since. Wine passes the picture on in parts, the latest frame's
  // over what an earlier one left.
  bool Between(const Screenshot& shot, int oldest) {
    if (shot.width != pictures_.Width() || shot.height != pictures_.Height()) return false;
    std::vector<const std::vector<std::uint32_t>*> redraws;
    for (int frame : Since(oldest))
      if (const auto* picture = pictures_.Picture(frame); picture != nullptr) redraws.push_back(picture);
    for (std::size_t i = 0; i < shot.pixels.size(); ++i)
      if (std::none_of(redraws.begin(), redraws.end(),
                       [&](const std::vector<std::uint32_t>* picture) { return shot.pixels[i] == (*picture)[i]; }))
        return false;
    return !redraws.empty();
  }

  // Frees what no later shot can show.
  void Forget(int before) { pictures_.Forget(before); }

  const std::vector<std::uint8_t>* Frame(int frame) { return pictures_.Frame(frame); }

 private:
  // The frames written from `oldest` on, latest first.
  std::vector<int> Since(int oldest) {
    std::vector<int> frames;
    for (int frame = Written() - 1; frame >= std::max(0, oldest); --frame) frames.push_back(frame);
    return frames;
  }

  testing_support::FramePictures pictures_;
  int written_ = 0;
};

// Watches `capture` until it has shown `count` successive frames, each exactly its full redraw.
// Before the first such frame the window may still show an older picture or size; after it,
// every shot must be a frame's full redraw or on its way from the last one seen to a later one.
void ExpectFullRedraws(const std::function<std::optional<Screenshot>()>& capture, FullRedraws& redraws, int count,
                       const std::string& what) {
  std::vector<int> shown;
  int wrong = 0;
  const bool enough = WaitUntil(
      [&] {
        const int oldest = std::max(redraws.OldestOnShow(), shown.empty() ? 0 : shown.back());
        redraws.Forget(oldest);
        const std::optional<Screenshot> shot = capture();
        if (!shot) return false;
        const std::optional<int> frame = redraws.Match(*shot, oldest);
        if (frame) {
          if (shown.empty() || *frame > shown.back()) shown.push_back(*frame);
        } else if (!shown.empty() && !redraws.Between(*shot, oldest)) {
          ++wrong;
        }
        return static_cast<int>(shown.size()) >= count || wrong > 0;
      },
      Patience);
  EXPECT_EQ(wrong, 0) << what << ": the window showed a picture that is no frame's full redraw";
  EXPECT_TRUE(enough) << what << ": saw " << shown.size() << " of " << count << " frames";
}

class WindowTest : public testing::Test {
 protected:
  explicit WindowTest(int screenWidth = 1600, int screenHeight = 1200) : x11(screenWidth, screenHeight) {}

  void SetUp() override {
    // script/test installs Xvfb: in CI its absence is a broken set-up, not a reason to skip.
    if (!x11.Available() && std::getenv("CI") != nullptr) FAIL() << "no virtual X server (Xvfb) could be started";
    if (!x11.Available()) GTEST_SKIP() << "no virtual X server (Xvfb) to open windows on";
  }

  ProcessResult RunWindowed(std::vector<std::string> arguments, const std::function<void(int)>& whileRunning) {
    arguments.insert(arguments.begin(), Program);
    return testing_support::RunProcess(arguments, whileRunning, x11.Environment());
  }

  // The window of the run, once mapped.
  Window AwaitWindow() {
    const auto window = x11.WaitForWindow("dotsphere", Patience);
    if (!window) ADD_FAILURE() << "no window titled dotsphere appeared";
    return window.value_or(0);
  }

  bool AwaitSize(Window window, int width, int height) {
    return WaitUntil(
        [&] {
          const auto geometry = x11.GeometryOf(window);
          return geometry && geometry->width == width && geometry->height == height;
        },
        Patience);
  }

  std::function<std::optional<Screenshot>()> WindowShots(Window window) {
    return [this, window] { return x11.Capture(window); };
  }

  X11Session x11;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
  const fs::path frames = scratch / "frames";
};

struct PictureCase {
  const char* what;
  std::vector<std::string> arguments;
  int width;  // the window is resized to this size when it does not start at it
  int height;
  host::Aspect aspect;
  bool paced;  // runs at the default rate to its end; otherwise slowly, closed once seen
};

class WindowPictures : public WindowTest, public testing::WithParamInterface<PictureCase> {};

// Only the changed places are redrawn; the window must still show each frame as a full redraw.
TEST_P(WindowPictures, AreTheFullRedrawsOfTheFrames) {
  const PictureCase& c = GetParam();
  std::vector<std::string> arguments{"--display", "window", "--seed", "77", "--frames", frames.string()};
  if (!c.paced) arguments.insert(arguments.end(), {"--rate", "10"});
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ProcessResult result = RunWindowed(arguments, [&](int) {
    const Window window = AwaitWindow();
    if (window == 0) return;
    const auto start = x11.GeometryOf(window);
    if (start && (start->width != c.width || start->height != c.height)) x11.Resize(window, c.width, c.height);
    ASSERT_TRUE(AwaitSize(window, c.width, c.height)) << c.what;
    FullRedraws redraws(frames, c.width, c.height, c.aspect);
    ExpectFullRedraws(WindowShots(window), redraws, 4, c.what);
    if (!c.paced) x11.RequestClose(window);
  });
  EXPECT_EQ(result.exitStatus, c.paced ? platform::ExitFinished : platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.out, c.paced ? "" : "^C\n");
  EXPECT_EQ(result.err, "");
  // 400 frames at 70.086 Hz take 5.7 s; the bound only catches a run that is not paced at all.
  if (c.paced) {
    EXPECT_GT(result.elapsed.count(), 4.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowPictures,
    testing::Values(
        // Three times across; down three times, then linear to 1.2 times taller.
        PictureCase{"4:3 at the default size", {}, 960, 720, host::Aspect::Original, true},
        // Across as it is; down linear only.
        PictureCase{"4:3 at scale 1", {"--scale", "1"}, 320, 240, host::Aspect::Original, false},
        PictureCase{
            "square pixels at scale 2", {"--aspect", "square", "--scale", "2"}, 640, 400, host::Aspect::Square, false},
        // Linear both ways, black bars left and right, after a resize.
        PictureCase{"4:3 at an odd size after a resize", {}, 1001, 677, host::Aspect::Original, false}));

TEST_F(WindowTest, StartsAtTheLargestScaleThatFitsTheScreenCentred) {
  // 1400x1050 holds scale 4 (1280x960) but not the 5120x3840 that --scale 16 asks for.
  X11Session small(1400, 1050);
  ASSERT_TRUE(small.Available());
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--scale", "16", "--rate", "10"},
      [&](int) {
        const auto window = small.WaitForWindow("dotsphere", Patience);
        ASSERT_TRUE(window);
        std::optional<Geometry> geometry;
        EXPECT_TRUE(WaitUntil(
            [&] {
              geometry = small.GeometryOf(*window);
              return geometry && *geometry == Geometry{60, 45, 1280, 960};
            },
            Patience))
            << "window at " << geometry->x << "," << geometry->y << ", " << geometry->width << "x" << geometry->height;
        small.RequestClose(*window);
      },
      small.Environment());
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
}

TEST_F(WindowTest, StartsNoSessionBusWhereNoneIsNamed) {
  std::vector<std::string> environment = x11.Environment();
  environment.emplace_back("DBUS_SESSION_BUS_ADDRESS");
  const ProcessResult result =
      testing_support::RunProcess({Program, "--display", "window", "--rate", "0", "--seed", "5"}, {}, environment);
  EXPECT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_FALSE(x11.HasSessionBus()) << "a session bus was started for the window, and outlives the run";
}

// The frames --frames has written so far, counted from the first.
int FramesWritten(const fs::path& folder) {
  int written = 0;
  while (fs::exists(folder / testing_support::FrameFileName(written))) ++written;
  return written;
}

TEST_F(WindowTest, ClosingTheWindowCountsAsCtrlBreak) {
  std::chrono::duration<double> nextTwoFrames{};
  std::vector<unsigned long> icon;
  const ProcessResult result = RunWindowed({"--seed", "3", "--rate", "0.1", "--frames", frames.string()}, [&](int) {
    const Window window = AwaitWindow();
    if (window == 0) return;
    ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
    icon = x11.Icon(window);
    const int before = FramesWritten(frames);
    const auto closed = std::chrono::steady_clock::now();
    x11.RequestClose(window);
    ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) >= before + 2; }, Patience));
    nextTwoFrames = std::chrono::steady_clock::now() - closed;
  });
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak);
  EXPECT_EQ(result.out, "^C\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(FramesWritten(frames), 400);
  // Paced at 0.1 Hz the next two frames would take twenty seconds, and a close noticed only at
  // the next frame ten; once the window is closed the rest is made at once. Two frames, not all
  // that remain, so that a busy machine's slowness never counts.
  EXPECT_LT(nextTwoFrames.count(), 9.0) << "the frames after the close should no longer be paced";

  // The window carries the program's icon, pixel for pixel.
  ASSERT_EQ(icon.size(), 2 + host::WindowIconBytes / 4);
  EXPECT_EQ(icon[0], static_cast<unsigned long>(host::WindowIconSize));
  EXPECT_EQ(icon[1], static_cast<unsigned long>(host::WindowIconSize));
  for (std::size_t i = 0; i + 2 < icon.size(); ++i) {
    const std::uint8_t* rgba = &host::WindowIconPixels[i * 4];
    const unsigned long argb = (static_cast<unsigned long>(rgba[3]) << 24) | (rgba[0] << 16) | (rgba[1] << 8) | rgba[2];
    ASSERT_EQ(icon[i + 2], argb) << "icon pixel " << i;
  }
}

// Windows has no X windows: the screensaver daemon's variable that a Windows program inherits
// from a Linux desktop (under Wine) names none there, and the window opens as without it.
TEST_F(WindowTest, TheWindowsProgramIgnoresAnInheritedScreensaverWindow) {
  if (!testing_support::ProgramIsForWindows()) GTEST_SKIP() << "the variable is this system's: see ScreensaverTest";
  std::vector<std::string> environment = x11.Environment();
  environment.emplace_back("XSCREENSAVER_WINDOW=0x123");
  const ProcessResult result = testing_support::RunProcess(
      {Program, "--display", "window", "--rate", "0", "--seed", "3"}, [](int) {}, environment);
  EXPECT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");
}

// Under a real window manager, which gives the window the focus and carries out fullscreen.
class ManagedWindowTest : public WindowTest {
 protected:
  using WindowTest::WindowTest;

  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    ASSERT_TRUE(x11.StartWindowManager(Patience)) << "openbox did not take over the screen";
  }

  Window AwaitFocusedWindow() {
    const Window window = AwaitWindow();
    if (window != 0 && !WaitUntil([&] { return x11.HasFocus(window); }, Patience))
      ADD_FAILURE() << "the window manager gave the window no focus";
    return window;
  }
};

// A window manager that has stopped never shows the window it was asked to: the start waits for
// it within a deadline, and says so.
TEST_F(ManagedWindowTest, AStoppedWindowManagerIsGivenUpOnInOneLine) {
  const int manager = x11.WindowManagerPid();
  ASSERT_EQ(kill(manager, SIGSTOP), 0);
  const ProcessResult result = RunWindowed({"--display", "window", "--rate", "0"}, [](int pid) {
    EXPECT_TRUE(testing_support::AwaitEndOrKill(pid, 60)) << "it waits for ever";
  });
  kill(manager, SIGCONT);
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure);
  EXPECT_EQ(result.err, "dotsphere: cannot open a window: the window manager did not show it within 10 s\n");
}

class FullscreenTest : public ManagedWindowTest {
 protected:
  FullscreenTest() : ManagedWindowTest(1920, 1080) {}

  ProcessResult RunOnScreen(std::vector<std::string> arguments, const std::function<void(Window)>& whileRunning) {
    arguments.insert(arguments.begin(),
                     {Program, "--display", "window", "--seed", "5", "--rate", "10", "--frames", frames.string()});
    return testing_support::RunProcess(
        arguments,
        [&](int) {
          const Window window = AwaitFocusedWindow();
          if (window == 0) return;
          whileRunning(window);
          x11.RequestClose(window);
        },
        x11.Environment());
  }

  bool AwaitGeometry(Window window, const std::function<bool(const Geometry&)>& wanted) {
    return WaitUntil(
        [&] {
          const auto geometry = x11.GeometryOf(window);
          return geometry && wanted(*geometry);
        },
        Patience);
  }

  // The whole screen is the picture centred at its shape on black.
  void ExpectScreenCovered(const std::string& what) {
    FullRedraws redraws(frames, 1920, 1080);
    ExpectFullRedraws([&] { return x11.CaptureScreen(); }, redraws, 2, what);
  }

  void ExpectWindowed(Window window, const std::string& what) {
    EXPECT_TRUE(AwaitGeometry(window, [](const Geometry& g) { return g.width == 960 && g.height == 720; }))
        << what << ": the window should have its size from before";
    FullRedraws redraws(frames, 960, 720);
    ExpectFullRedraws([&] { return x11.Capture(window); }, redraws, 2, what);
  }
};

const auto CoversScreen = [](const Geometry& g) { return g == Geometry{0, 0, 1920, 1080}; };

TEST_F(FullscreenTest, FromTheStartCoversTheScreen) {
  const ProcessResult result = RunOnScreen({"--fullscreen"}, [&](Window window) {
    ASSERT_TRUE(AwaitGeometry(window, CoversScreen)) << "--fullscreen should cover the screen";
    ExpectScreenCovered("--fullscreen");
  });
  EXPECT_EQ(result.err, "");
}

TEST_F(FullscreenTest, F11AndAltEnterSwitchItOnAndOff) {
  const ProcessResult result = RunOnScreen({}, [&](Window window) {
    ExpectWindowed(window, "at the start");
    for (const char* keys : {"F11", "alt+Return"}) {
      ASSERT_TRUE(x11.PressKeys(keys));
      ASSERT_TRUE(AwaitGeometry(window, CoversScreen)) << keys << " should switch to fullscreen";
      ExpectScreenCovered(std::string(keys) + " on");
      ASSERT_TRUE(x11.PressKeys(keys));
      ExpectWindowed(window, std::string(keys) + " off");
    }
    // Held down, F11 switches once: its repeat would switch straight back. The rate's title
    // shows that the repeat came before it.
    ASSERT_TRUE(x11.SendKey(window, "F11", true));
    ASSERT_TRUE(AwaitGeometry(window, CoversScreen)) << "F11 held should switch to fullscreen";
    ASSERT_TRUE(x11.SendKey(window, "F11", true));
    ASSERT_TRUE(x11.SendKey(window, "F11", false));
    ASSERT_TRUE(x11.PressKeys("bracketright"));
    ASSERT_TRUE(WaitUntil([&] { return x11.Title(window) == "dotsphere - 20 Hz"; }, Patience)) << x11.Title(window);
    ExpectScreenCovered("F11 held");
    EXPECT_TRUE(x11.GeometryOf(window) == std::optional<Geometry>(Geometry{0, 0, 1920, 1080}))
        << "F11 held switched back";
  });
  EXPECT_EQ(result.err, "");
}

// The screenshot file named in the title once the key was pressed, or empty. A Windows program
// puts its own separator before the file's name.
std::string SavedName(const std::string& title) {
  const std::string_view saved = "dotsphere - saved ";
  std::string name = title.starts_with(saved) ? title.substr(saved.size()) : "";
  if (testing_support::ProgramIsForWindows()) std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// NNN of dotsphere-SEED-frame-NNN.png, or -1 for another name.
int ScreenshotFrame(const std::string& name, const std::string& seed) {
  const std::string prefix = "dotsphere-" + seed + "-frame-";
  const std::string_view digits = std::string_view(name).substr(std::min(prefix.size(), name.size()), 3);
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 7 || !name.ends_with(".png") || digits.size() != 3 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stoi(std::string(digits));
}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(ManagedWindowTest, F12AndCtrlF5SaveTheFrameOnScreenAsItsPng) {
  // The title names the folder as every message does: its control characters escaped (Windows
  // allows none in a name).
  const fs::path shots = scratch / (testing_support::ProgramIsForWindows() ? "shots" : "shots\x1b]2;\t");
  const std::string shotsShown = host::EscapeControls(shots.string()) + "/";
  struct Saved {
    int shownBefore;   // the frame on screen just before the key
    int writtenAfter;  // the frames written once the title named the file
    fs::path path;
  };
  std::vector<Saved> saved;
  const ProcessResult result = RunWindowed(
      {"--display", "window", "--seed", "9", "--rate", "10", "--frames", frames.string(), "--screenshot-dir",
       shots.string()},
      [&](int) {
        const Window window = AwaitFocusedWindow();
        if (window == 0) return;
        FullRedraws redraws(frames, 960, 720);
        for (const char* keys : {"F12", "ctrl+F5"}) {
          std::optional<int> shown;
          ASSERT_TRUE(WaitUntil(
              [&] {
                const auto shot = x11.Capture(window);
                shown = shot ? redraws.Match(*shot, redraws.OldestOnShow()) : std::nullopt;
                // Past the frame the last key saved, which may be later than the
                // one seen before it: a key pressed on that frame saves it again.
                return shown && (saved.empty() || *shown > ScreenshotFrame(saved.back().path.filename().string(), "9"));
              },
              Patience));
          ASSERT_TRUE(x11.PressKeys(keys));
          const fs::path before = saved.empty() ? fs::path() : saved.back().path;
          std::string name;
          ASSERT_TRUE(WaitUntil(
              [&] {
                name = SavedName(x11.Title(window));
                return name.starts_with(shotsShown) && shots / name.substr(shotsShown.size()) != before;
              },
              Patience))
              << keys << ": the title says " << x11.Title(window);
          int written = *shown;
          while (fs::exists(frames / testing_support::FrameFileName(written))) ++written;
          saved.push_back({*shown, written, shots / name.substr(shotsShown.size())});
        }
        EXPECT_TRUE(WaitUntil([&] { return x11.Title(window) == "dotsphere"; }, Patience))
            << "the title should be the program's name again after a moment";
        x11.RequestClose(window);
      });
  EXPECT_EQ(result.out, "^C\n") << "nothing but the Ctrl-C of the close on stdout";
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(saved.size(), 2u);
  for (const Saved& shot : saved) {
    const fs::path& path = shot.path;
    SCOPED_TRACE(path.string());
    const int frame = ScreenshotFrame(path.filename().string(), "9");
    ASSERT_GE(frame, 0) << "named with the seed and the frame number";
    EXPECT_EQ(path.parent_path(), shots);
    // The frame on screen when the key arrived: not before the one seen before it was pressed,
    // and one already shown when the title told of it.
    EXPECT_GE(frame, shot.shownBefore);
    EXPECT_LT(frame, shot.writtenAfter);
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, FileBytes(frames / testing_support::FrameFileName(frame)))
        << "not the frame as --frames writes it";
  }
}

// What stands in a screenshot's way: a file where its folder should be, or a link at every
// name a screenshot of the run could take, planted by whoever else may write in that folder.
enum class ScreenshotBlocker { FileForTheFolder, LinksAtItsNames };

class UnsavedScreenshots : public ManagedWindowTest, public testing::WithParamInterface<ScreenshotBlocker> {};

TEST_P(UnsavedScreenshots, SayWhyAndTheRunGoesOn) {
  const bool links = GetParam() == ScreenshotBlocker::LinksAtItsNames;
  if (links && testing_support::ProgramIsForWindows()) GTEST_SKIP() << "Wine follows the links itself";
  const fs::path folder = scratch / (links ? "shots" : "not-a-folder");
  const fs::path victim = scratch / "victim";
  if (links) {
    fs::create_directory(folder);
    std::ofstream(victim) << "keep";
    for (int frame = 0; frame < 400; ++frame) {
      char name[64];
      std::snprintf(name, sizeof name, "dotsphere-9-frame-%03d.png", frame);
      fs::create_symlink("../victim", folder / name);
    }
  } else {
    std::ofstream(folder) << "in the way";
  }
  std::string title;
  const ProcessResult result = RunWindowed(
      {"--display", "window", "--seed", "9", "--rate", "10", "--screenshot-dir", folder.string()}, [&](int) {
        const Window window = AwaitFocusedWindow();
        if (window == 0) return;
        ASSERT_TRUE(WaitUntil([&] { return x11.Capture(window).has_value(); }, Patience));
        // On a loaded machine a key can arrive before the window takes keys: press again until
        // the title answers.
        EXPECT_TRUE(WaitUntil(
            [&] {
              if (!x11.PressKeys("F12")) return false;
              return WaitUntil(
                  [&] {
                    title = x11.Title(window);
                    return title.starts_with("dotsphere - screenshot not saved: ");
                  },
                  2);
            },
            Patience))
            << "the title says " << title;
        x11.RequestClose(window);
      });
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << "the close ends the run, not the screenshot";
  EXPECT_EQ(result.out, "^C\n");
  // One line for each screenshot that could not be saved, each naming why.
  EXPECT_FALSE(result.err.empty());
  std::istringstream lines(result.err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("dotsphere: screenshot not saved: ")) << line;
    EXPECT_NE(line.find(folder.string()), std::string::npos) << line;
    if (links) {
      EXPECT_NE(line.find("it is a symbolic link"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(result.err.back(), '\n');
  if (links) {
    EXPECT_EQ(testing_support::EntryNames(scratch), (std::vector<std::string>{"shots", "victim"}));
    std::string kept;
    std::getline(std::ifstream(victim), kept);
    EXPECT_EQ(kept, "keep") << "never written through a link";
    EXPECT_EQ(testing_support::EntryNames(folder).size(), 400u) << "the links left as they were, nothing else";
    EXPECT_TRUE(fs::is_symlink(folder / "dotsphere-9-frame-000.png"));
  } else {
    EXPECT_EQ(testing_support::EntryNames(scratch), std::vector<std::string>{"not-a-folder"});
  }
}

INSTANTIATE_TEST_SUITE_P(Blockers, UnsavedScreenshots,
                         testing::Values(ScreenshotBlocker::FileForTheFolder, ScreenshotBlocker::LinksAtItsNames),
                         [](const testing::TestParamInfo<ScreenshotBlocker>& info) {
                           return info.param == ScreenshotBlocker::LinksAtItsNames ? "LinksAtItsNames"
                                                                                   : "FileForTheFolder";
                         });

TEST_F(ManagedWindowTest, PacingKeysChangeOnlyThePaceAndTheTitleSaysIt) {
  const fs::path recorded = scratch / "keys.gif";
  const ProcessResult result = RunWindowed(
      {"--display", "window", "--seed", "9", "--frames", frames.string(), "--record", recorded.string()}, [&](int) {
        const Window window = AwaitFocusedWindow();
        if (window == 0) return;
        ASSERT_TRUE(WaitUntil([&] { return x11.Capture(window).has_value(); }, Patience));
        const auto titled = [&](const std::string& wanted) {
          return WaitUntil([&] { return x11.Title(window) == wanted; }, Patience);
        };
        // A key can arrive before the window takes keys: press again until the title answers.
        ASSERT_TRUE(WaitUntil(
            [&] {
              if (x11.Title(window) == "dotsphere - paused") return true;
              return x11.PressKeys("space") && WaitUntil([&] { return x11.Title(window) == "dotsphere - paused"; }, 2);
            },
            Patience))
            << "the title says " << x11.Title(window);
        const int held = FramesWritten(frames);
        ASSERT_TRUE(x11.PressKeys("period"));
        EXPECT_TRUE(WaitUntil([&] { return FramesWritten(frames) == held + 1; }, Patience)) << "one frame a step";
        // A rate changed while paused shows once the run goes on; the slow rates leave the test
        // time for its keys.
        ASSERT_TRUE(x11.PressKeys("bracketleft"));
        ASSERT_TRUE(x11.PressKeys("bracketleft"));
        ASSERT_TRUE(x11.PressKeys("space"));
        EXPECT_TRUE(titled("dotsphere - 17.522 Hz")) << "the title says " << x11.Title(window);
        ASSERT_TRUE(x11.PressKeys("bracketright"));
        EXPECT_TRUE(titled("dotsphere - 35.043 Hz")) << "the title says " << x11.Title(window);
        ASSERT_TRUE(x11.PressKeys("BackSpace"));
        EXPECT_TRUE(titled("dotsphere")) << "at the starting rate: " << x11.Title(window);
        // Held again, so that the run is still there for the quit key.
        ASSERT_TRUE(x11.PressKeys("space"));
        EXPECT_TRUE(titled("dotsphere - paused")) << "the title says " << x11.Title(window);
        ASSERT_TRUE(x11.PressKeys("q"));
      });
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << "q ends the run as closing the window does";
  EXPECT_EQ(result.out, "^C\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(FramesWritten(frames), 400) << "every frame is still made";
  const fs::path unpaced = scratch / "unpaced.gif";
  const ProcessResult reference = testing_support::RunProcess(
      {Program, "--display", "none", "--rate", "0", "--seed", "9", "--record", unpaced.string()});
  ASSERT_EQ(reference.exitStatus, platform::ExitFinished) << reference.err;
  const std::vector<std::uint8_t> expected = FileBytes(unpaced);
  EXPECT_FALSE(expected.empty());
  EXPECT_TRUE(FileBytes(recorded) == expected) << "the recording differs from an unpaced one";
}

// As a video player does: while the dots move, the screen stays awake without any input; once
// they stand still, the server's screensaver starts after its time.
TEST_F(ManagedWindowTest, KeepsTheScreenAwakeOnlyWhileTheAnimationPlays) {
  constexpr int SaverSeconds = 1;
  // Longer than the server waits before its screensaver starts.
  constexpr auto Unattended = std::chrono::seconds(3 * SaverSeconds);
  x11.SetScreenSaverTimeout(SaverSeconds);
  const auto saverOn = [&] {
    const auto saver = x11.ScreenSaver();
    return saver && saver->on;
  };
  const auto staysOff = [&](const char* what) {
    const auto until = std::chrono::steady_clock::now() + Unattended;
    while (std::chrono::steady_clock::now() < until) {
      ASSERT_FALSE(saverOn()) << "the server's screensaver started " << what;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  const auto pressUntilTitled = [&](Window window, const std::string& keys, const std::string& title) {
    // A key can arrive before the window takes keys: press again until the title answers.
    return WaitUntil(
        [&] {
          return x11.Title(window) == title ||
                 (x11.PressKeys(keys) && WaitUntil([&] { return x11.Title(window) == title; }, 2));
        },
        Patience);
  };
  const ProcessResult result = RunWindowed({"--display", "window", "--loop"}, [&](int) {
    const Window window = AwaitFocusedWindow();
    if (window == 0) return;
    // It may have started before the window's first frame.
    ASSERT_TRUE(WaitUntil([&] { return !saverOn(); }, Patience)) << "the screensaver stayed on under the window";
    staysOff("while the animation played");
    ASSERT_TRUE(pressUntilTitled(window, "space", "dotsphere - paused")) << "the title says " << x11.Title(window);
    EXPECT_TRUE(WaitUntil(saverOn, Patience)) << "the screensaver did not start while the animation was paused";
    ASSERT_TRUE(pressUntilTitled(window, "space", "dotsphere")) << "the title says " << x11.Title(window);
    staysOff("once the animation went on");
    ASSERT_TRUE(x11.PressKeys("q"));
  });
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.err, "");
}

// With Ctrl, Alt or Super held a pacing key is some other program's shortcut, and a key held
// down acts once where its repeats would undo or repeat what it did. Each key is followed by
// one whose answer the title shows, so that the title waited for comes only once both are
// taken, and never where the first acted too. Without a window manager, whose own shortcuts
// (Alt+Space) would take the keys.
TEST_F(WindowTest, PacingKeysWithModifiersDoNothingAndHeldKeysActOnce) {
  const fs::path shots = scratch / "shots";
  const ProcessResult result =
      RunWindowed({"--display", "window", "--seed", "9", "--rate", "0.1", "--frames", frames.string(),
                   "--screenshot-dir", shots.string()},
                  [&](int pid) {
                    // At 0.1 Hz the run would outlast the test by far once a check has given up on it.
                    const std::shared_ptr<void> ender(nullptr, [&](void*) {
                      if (HasFailure()) kill(pid, SIGTERM);
                    });
                    const Window window = AwaitWindow();
                    if (window == 0) return;
                    ASSERT_TRUE(WaitUntil([&] { return x11.Capture(window).has_value(); }, Patience));
                    x11.Focus(window);
                    ASSERT_TRUE(WaitUntil([&] { return x11.HasFocus(window); }, Patience));
                    const auto titled = [&](const std::string& wanted) {
                      return WaitUntil([&] { return x11.Title(window) == wanted; }, Patience);
                    };
                    const std::string twice = "dotsphere - 0.2 Hz";
                    const std::string fourTimes = "dotsphere - 0.4 Hz";
                    ASSERT_TRUE(x11.PressKeys("bracketright"));
                    ASSERT_TRUE(titled(twice)) << "the title says " << x11.Title(window);
                    struct Pair {
                      const char* key;
                      const char* then;
                      const std::string& title;
                    };
                    for (const std::string modifier : {"ctrl", "alt", "super"}) {
                      for (const Pair& pair :
                           {Pair{"bracketleft", "bracketright", fourTimes}, Pair{"bracketright", "bracketleft", twice},
                            Pair{"BackSpace", "bracketright", fourTimes}, Pair{"space", "bracketleft", twice}}) {
                        const std::string keys = modifier + "+" + pair.key;
                        ASSERT_TRUE(x11.PressKeys(keys));
                        ASSERT_TRUE(x11.PressKeys(pair.then));
                        ASSERT_TRUE(titled(pair.title)) << keys << ": the title says " << x11.Title(window);
                      }
                    }

                    // Space held: paused once, and its repeat does not go on. A step, taken only while
                    // paused, shows that the repeat came before it.
                    ASSERT_TRUE(x11.SendKey(window, "space", true));
                    ASSERT_TRUE(titled("dotsphere - paused")) << "the title says " << x11.Title(window);
                    const int held = FramesWritten(frames);
                    ASSERT_TRUE(x11.SendKey(window, "space", true));
                    ASSERT_TRUE(x11.SendKey(window, "space", false));
                    ASSERT_TRUE(x11.PressKeys("period"));
                    ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) > held; }, Patience));
                    EXPECT_EQ(x11.Title(window), "dotsphere - paused") << "a held Space paused and went on again";

                    // A step with a modifier held, while paused: F12 and Shift+F12 name the frame on show
                    // in turn.
                    const auto shown = [&](bool ofWindow) {
                      std::string name;
                      EXPECT_TRUE(WaitUntil(
                          [&] {
                            name = fs::path(SavedName(x11.Title(window))).filename().string();
                            return name.ends_with(".png") && name.ends_with("-window.png") == ofWindow;
                          },
                          Patience))
                          << "the title says " << x11.Title(window);
                      return name;
                    };
                    const auto shot = [&](const std::string& keys) {
                      EXPECT_TRUE(x11.PressKeys(keys));
                      return shown(keys.starts_with("shift+"));
                    };
                    const std::string first = shot("F12");
                    for (const std::string modifier : {"ctrl", "alt", "super"})
                      ASSERT_TRUE(x11.PressKeys(modifier + "+period"));
                    shot("shift+F12");
                    ASSERT_EQ(shot("F12"), first) << "a step was taken with a modifier held";

                    // F12 held saves once: its repeat, once a step has shown the next frame, would save that.
                    shot("shift+F12");
                    ASSERT_TRUE(x11.SendKey(window, "F12", true));
                    ASSERT_EQ(shown(false), first);
                    const int before = FramesWritten(frames);
                    ASSERT_TRUE(x11.PressKeys("period"));
                    ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) > before; }, Patience));
                    ASSERT_TRUE(x11.SendKey(window, "F12", true));
                    ASSERT_TRUE(x11.SendKey(window, "F12", false));
                    shot("shift+F12");
                    char next[64];
                    std::snprintf(next, sizeof next, "dotsphere-9-frame-%03d.png", ScreenshotFrame(first, "9") + 1);
                    EXPECT_FALSE(fs::exists(shots / next)) << "a held F12 saved again";
                    ASSERT_TRUE(x11.PressKeys("q"));
                  });
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.err, "");
}

TEST_F(ManagedWindowTest, ShiftF12SavesTheWindowAsItIsOnScreen) {
  const fs::path shots = scratch / "shots";
  std::optional<Screenshot> onScreen;
  std::string name;
  const ProcessResult result =
      RunWindowed({"--display", "window", "--seed", "9", "--rate", "10", "--screenshot-dir", shots.string()}, [&](int) {
        const Window window = AwaitFocusedWindow();
        if (window == 0) return;
        ASSERT_TRUE(WaitUntil([&] { return x11.Capture(window).has_value(); }, Patience));
        // Held, so that what is on screen stays while it is saved and compared.
        ASSERT_TRUE(WaitUntil(
            [&] {
              if (x11.Title(window) == "dotsphere - paused") return true;
              return x11.PressKeys("space") && WaitUntil([&] { return x11.Title(window) == "dotsphere - paused"; }, 2);
            },
            Patience));
        onScreen = x11.Capture(window);
        ASSERT_TRUE(x11.PressKeys("shift+F12"));
        ASSERT_TRUE(WaitUntil(
            [&] {
              name = SavedName(x11.Title(window));
              return !name.empty();
            },
            Patience))
            << "the title says " << x11.Title(window);
        x11.RequestClose(window);
      });
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_TRUE(onScreen);
  const fs::path path(name);
  EXPECT_EQ(path.parent_path(), shots);
  EXPECT_TRUE(path.filename().string().starts_with("dotsphere-9-frame-")) << path;
  EXPECT_TRUE(path.filename().string().ends_with("-window.png")) << path;
  const auto png = testing_support::ReadPng(path.string());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->colourType, PNG_COLOR_TYPE_RGB);
  ASSERT_EQ(static_cast<int>(png->width), onScreen->width);
  ASSERT_EQ(static_cast<int>(png->height), onScreen->height);
  std::vector<std::uint32_t> saved;
  for (std::size_t i = 0; i + 2 < png->pixels.size(); i += 3)
    saved.push_back((std::uint32_t{png->pixels[i]} << 16) | (std::uint32_t{png->pixels[i + 1]} << 8) |
                    png->pixels[i + 2]);
  EXPECT_TRUE(saved == onScreen->pixels) << "the file is not the window as it was on screen";
}

class QuitKeys : public ManagedWindowTest, public testing::WithParamInterface<const char*> {};

TEST_P(QuitKeys, EndTheRunAtOnceEvenAtTheSlowestRate) {
  std::chrono::duration<double> untilClosed{};
  const ProcessResult result =
      RunWindowed({"--display", "window", "--seed", "3", "--rate", "0.1", "--frames", frames.string()}, [&](int) {
        const Window window = AwaitFocusedWindow();
        if (window == 0) return;
        ASSERT_TRUE(WaitUntil([&] { return FramesWritten(frames) > 0; }, Patience));
        const auto pressed = std::chrono::steady_clock::now();
        ASSERT_TRUE(x11.PressKeys(GetParam()));
        EXPECT_TRUE(WaitUntil([&] { return !x11.GeometryOf(window); }, Patience)) << "the window stayed";
        untilClosed = std::chrono::steady_clock::now() - pressed;
      });
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << result.err;
  EXPECT_EQ(result.out, "^C\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(FramesWritten(frames), 400);
  // One frame at 0.1 Hz is ten seconds: the bound only catches a key left waiting for the next.
  EXPECT_LT(untilClosed.count(), 8.0);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKeys, testing::Values("q", "Escape"));

struct NoWindowCase {
  const char* what;
  std::vector<std::string> environment;
  const char* says;  // after "dotsphere: cannot open a window: "
  bool whole;        // the line is exactly that; else it begins so, in a library's words after
  const char* theirWords = "";
  // DISPLAY names this screen of a live server, whose name stands for @ in `says`.
  const char* screenOfALiveServer = nullptr;
};

class NoWindow : public testing::TestWithParam<NoWindowCase> {};

TEST_P(NoWindow, SaysWhyInOneLine) {
  const NoWindowCase& c = GetParam();
  const testing_support::PrivateEnvironment home;
  std::vector<std::string> environment = home.Variables();
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  std::string says = c.says;
  std::optional<X11Session> x11;
  if (c.screenOfALiveServer != nullptr) {
    x11.emplace();
    if (!x11->Available()) GTEST_SKIP() << "no Xvfb";
    const std::string display = x11->Name() + c.screenOfALiveServer;
    environment.push_back("DISPLAY=" + display);
    says.replace(says.find('@'), 1, display);
  }
  const ProcessResult result = testing_support::RunProcess({Program, "--display", "window"}, {}, environment);
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure);
  EXPECT_EQ(result.out, "");
  const std::string line = "dotsphere: cannot open a window: " + says;
  if (c.whole) {
    EXPECT_EQ(result.err, line + "\n");
  } else {
    EXPECT_TRUE(result.err.starts_with(line)) << result.err;
    EXPECT_NE(result.err.find(c.theirWords), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NoWindow,
    testing::Values(
        NoWindowCase{"NoDisplaySet", {}, "no display set", true},
        NoWindowCase{"AnEmptyDisplay", {"DISPLAY="}, "no display set", true},
        NoWindowCase{"NoServerThere", {"DISPLAY=:65432"}, "no X server listens at :65432", true},
        NoWindowCase{"NoServerForThatScreen", {"DISPLAY=:65432.1"}, "no X server listens at :65432.1", true},
        NoWindowCase{"AScreenTheServerLacks", {}, "the X server at @ has no such screen", true, "", ".5"},
        NoWindowCase{
            "ADisplayNameWithControls", {"DISPLAY=:1\x1b]0;x\a"}, "no X server listens at :1\\x1b]0;x\\x07", true},
        // libwayland tells why on stderr itself.
        NoWindowCase{"WaylandWithoutARuntimeFolder",
                     {"WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR="},
                     "the Wayland compositor at wayland-0 does not take a connection (",
                     false,
                     "XDG_RUNTIME_DIR"}),
    [](const testing::TestParamInfo<NoWindowCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace dotsphere
