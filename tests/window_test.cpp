// The window display under a private virtual X server, watched from outside as a user would.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "host/palette.hpp"
#include "host/window_icon.hpp"
#include "platform/exit_status.hpp"
#include "png_reader.hpp"
#include "process.hpp"
#include "program.hpp"
#include "scene/animation.hpp"
#include "scratch_folder.hpp"
#include "x11_session.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::Screenshot;
using testing_support::X11Session;

using testing_support::Program;

// Runs the program on a private X server and checks it from outside, by its exit status, output,
// timing and screenshots of its window. WindowTest owns the server and launches the program. Each
// picture case gives a window size and a mapping from frame-buffer pixels to window pixels, which
// Agreement uses to compare a screenshot with the PNG frames written by the same run. Rgb packs a
// palette colour as 0xRRGGBB, the form Screenshot holds, so the two compare as plain integers.
std::uint32_t Rgb(std::uint8_t index) {
  const host::Rgb8 colour = host::DefaultColour(index);
  return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // script/test installs Xvfb: in CI its absence is a broken set-up, not a reason to skip.
    if (!x11.Available() && std::getenv("CI") != nullptr) FAIL() << "no virtual X server (Xvfb) could be started";
    // Without a server this is reached only outside CI, since FAIL has already returned from SetUp
    // there.
    if (!x11.Available()) GTEST_SKIP() << "no virtual X server (Xvfb) to open windows on";
  }

  // Puts the program's path ahead of the arguments and points DISPLAY at the private server, so
  // that the window opens there and not on the desktop of whoever runs the tests.
  ProcessResult RunWindowed(std::vector<std::string> arguments, const std::function<void(int)>& whileRunning) {
    arguments.insert(arguments.begin(), Program);
    return testing_support::RunProcess(arguments, whileRunning, {"DISPLAY=" + x11.Name()});
  }

  X11Session x11;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
};

// Where the centre of frame-buffer pixel (column, row) lands in the window.
using Sampler = std::function<std::pair<int, int>(int column, int row)>;

// One window shape: the arguments that ask for it, the size to end up with, and where each
// frame-buffer pixel should then be found.
struct PictureCase {
  const char* what;
  std::vector<std::string> arguments;
  int windowWidth;  // resized to this size when it is not the starting size
  int windowHeight;
  int pictureLeft;  // columns left and right of the picture stay black
  Sampler sample;
};

// How much of the screenshot's picture agrees with the frame, lit pixels counted only.
double Agreement(const Screenshot& shot, const std::vector<std::uint8_t>& frame, const Sampler& sample) {
  int lit = 0;
  int agreeing = 0;
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      const auto [x, y] = sample(column, row);
      const std::uint32_t seen = shot.At(x, y);
      const std::uint8_t index = frame[row * 320 + column];
      // Background that agrees would lift the score of a wrong frame, so it is left out. A pixel
      // lit on one side only still counts, as a disagreement: 100 such or matching pixels with 97
      // matching give 0.97.
      if (seen == 0 && index == 0) continue;
      ++lit;
      if (seen == Rgb(index)) ++agreeing;
    }
  }
  // Black against black scores 0, not 1, so an empty window cannot pass as a match.
  return lit == 0 ? 0.0 : static_cast<double>(agreeing) / lit;
}

// Adds the case parameter here and not in WindowTest, which the plain TEST_F below uses without
// one.
class WindowPictures : public WindowTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(WindowPictures, ShowTheFramesAtTheirShapeAndPace) {
  const PictureCase& c = GetParam();
  std::vector<std::string> arguments{"--display", "window", "--seed", "77", "--frames", scratch.string()};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  std::vector<Screenshot> shots;
  const ProcessResult result = RunWindowed(arguments, [&](int) {
    const auto window = x11.WaitForWindow("dotsphere", 10);
    ASSERT_TRUE(window) << "no window titled dotsphere appeared";
    x11.Resize(*window, c.windowWidth, c.windowHeight);
    // Three pictures 0.9 s apart put the last about 2.7 s after the window is found, inside a run
    // of some 5.7 s. A capture that returns nothing is dropped; one good shot is enough for the
    // checks below.
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(900));
      if (auto shot = x11.Capture(*window)) shots.push_back(std::move(*shot));
    }
  });
  EXPECT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  // 400 frames at 70.086 Hz take 5.7 s; the bounds only catch a run that is not paced at all.
  EXPECT_GT(result.elapsed.count(), 4.0);
  EXPECT_LT(result.elapsed.count(), 15.0);

  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < AnimationFrames; ++i) {
    const std::string name = testing_support::FrameFileName(i);
    const auto decoded = testing_support::ReadPng((scratch / name).string());
    ASSERT_TRUE(decoded) << name;
    // These are palette indices, one a pixel, which Agreement turns into colours through Rgb.
    frames.push_back(decoded->pixels);
  }
  ASSERT_FALSE(shots.empty());
  for (const Screenshot& shot : shots) {
    ASSERT_EQ(shot.width, c.windowWidth) << c.what;
    ASSERT_EQ(shot.height, c.windowHeight) << c.what;
    int lit = 0;
    for (std::uint32_t pixel : shot.pixels) {
      if (pixel == 0) continue;
      ++lit;
      // Grey means three equal channels: 0x7F7F7F passes, 0x7F7F80 does not. Red is shifted
      // without a mask, which relies on the top byte being zero.
      const std::uint32_t red = pixel >> 16;
      ASSERT_TRUE(red == ((pixel >> 8) & 0xFF) && red == (pixel & 0xFF)) << "grey dots only: " << std::hex << pixel;
    }
    // An all-black window would get through the grey check above untested.
    EXPECT_GT(lit, 0) << c.what;
    for (int y = 0; y < shot.height; ++y) {
      // With pictureLeft 0 the loop does nothing. With 200 in a window 1200 wide it covers columns
      // 0 to 199 and 1199 down to 1000.
      for (int x = 0; x < c.pictureLeft; ++x) {
        ASSERT_EQ(shot.At(x, y), 0u) << "left bar at " << x << "," << y;
        ASSERT_EQ(shot.At(shot.width - 1 - x, y), 0u) << "right bar at " << x << "," << y;
      }
    }
    double best = 0;
    // Which frame was showing at the moment of capture is not known, so the shot is held against
    // each one and the best score counts.
    for (const auto& frame : frames) best = std::max(best, Agreement(shot, frame, c.sample));
    EXPECT_GT(best, 0.95) << c.what << ": the window shows no frame of the run at this shape";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowPictures,
                         testing::Values(
                             // 960x720: three times across; down, three times then linear to 1.2 times taller.
                             PictureCase{"4:3 at the default size",
                                         {},
                                         960,
                                         720,
                                         0,
                                         [](int column, int row) {
                                           // Pixel (0, 0) is sampled at (1, 1), and the last one,
                                           // (319, 199), at (958, 717), just inside 960x720.
                                           return std::pair{column * 3 + 1, static_cast<int>(3.6 * row + 1.3)};
                                         }},
                             PictureCase{"square pixels at scale 2",
                                         {"--aspect", "square", "--scale", "2"},
                                         640,
                                         400,
                                         0,
                                         [](int column, int row) {
                                           // Each pixel covers a block of two by two, and the
                                           // added 1 picks its lower right corner: (319, 199)
                                           // gives (639, 399), the window's last pixel.
                                           return std::pair{column * 2 + 1, row * 2 + 1};
                                         }},
                             // 1200x600: a 4:3 picture of 800x600 centred between black bars; twice across then
                             // linear to 2.5 times, three times down.
                             PictureCase{
                                 "4:3 in a wide window after a resize", {}, 1200, 600, 200, [](int column, int row) {
                                   // The picture spans columns 200 to 999: column 0 is sampled at
                                   // 201 and column 319 at 200 + 798 = 998.
                                   return std::pair{200 + static_cast<int>(2.5 * column + 1), row * 3 + 1};
                                 }}));

TEST_F(WindowTest, ClosingTheWindowCountsAsCtrlBreak) {
  std::chrono::steady_clock::time_point closed;
  std::vector<unsigned long> icon;
  // Paced at 20 Hz the run would last 20 s; once the window is closed the rest is unpaced.
  const ProcessResult result = RunWindowed({"--seed", "3", "--rate", "20"}, [&](int) {
    const auto window = x11.WaitForWindow("dotsphere", 10);
    ASSERT_TRUE(window) << "the automatic choice should open a window where X is available";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Read before the close is requested, while the window is sure to have its properties.
    icon = x11.Icon(*window);
    // Taken before the request goes out, so that the time measured covers the program's whole
    // reaction to it.
    closed = std::chrono::steady_clock::now();
    x11.RequestClose(*window);
  });
  const std::chrono::duration<double> afterClose = std::chrono::steady_clock::now() - closed;
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak);
  EXPECT_EQ(result.out, "^C\n");
  EXPECT_EQ(result.err, "");
  // Still paced, the run would have most of its 20 s left at the close, well over this limit.
  EXPECT_LT(afterClose.count(), 12.0) << "the frames after the close should no longer be paced";

  // The window carries the program's icon, pixel for pixel.
  ASSERT_EQ(icon.size(), 2 + host::WindowIconBytes / 4);
  // The size asserted above makes these two entries safe to index: width and height come first,
  // then one entry for each four bytes of WindowIconPixels.
  EXPECT_EQ(icon[0], static_cast<unsigned long>(host::WindowIconSize));
  EXPECT_EQ(icon[1], static_cast<unsigned long>(host::WindowIconSize));
  for (std::size_t i = 0; i + 2 < icon.size(); ++i) {
    const std::uint8_t* rgba = &host::WindowIconPixels[i * 4];
    // The array holds bytes in the order R, G, B, A and the property holds ARGB words: 10 20 30 FF
    // in hex becomes 0xFF102030. Alpha is widened before its shift, as 255 << 24 does not fit a
    // 32-bit int.
    const unsigned long argb = (static_cast<unsigned long>(rgba[3]) << 24) | (rgba[0] << 16) | (rgba[1] << 8) | rgba[2];
    ASSERT_EQ(icon[i + 2], argb) << "icon pixel " << i;
  }
}

TEST(WindowErrors, NoDisplayToOpenAWindowOn) {
  // No DISPLAY entry is passed here, unlike in RunWindowed. The window is asked for by name, so
  // the program must fail with one line and not fall back to another display.
  const ProcessResult result = testing_support::RunProcess({Program, "--display", "window"});
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("dotsphere: cannot open a window: ")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

}  // namespace
}  // namespace dotsphere
