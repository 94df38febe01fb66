/*
 * Checks how a frame is fitted into a window and enlarged there, from the layout down to the
 * finished pixels. The layout cases pin the picture's rectangle and its whole enlargement factors
 * for given window sizes. The tap tests pin which source pixels each output pixel draws on and
 * with what weight. The last test joins the two, configuring a scaler with a layout before
 * rendering a frame through it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/palette.hpp"
#include "host/sharp_scaler.hpp"
#include "host/window_layout.hpp"

namespace dotsphere::host {
namespace {

struct LayoutCase {
  int width, height;
  Aspect aspect;
  WindowLayout expected;
};

class LayoutPictureCases : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutPictureCases, FillsAsFarAsTheShapeAllowsCentredWithWholeFactors) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(LayoutPicture(c.width, c.height, c.aspect), c.expected) << c.width << "x" << c.height;
}

// The factors are the picture's size over 320x200, rounded down but never below 1. At 1920x1080
// the 4:3 picture is 1440 wide, leaving 240 on either side, and 4.5 and 5.4 give 4 and 5. At
// 100x50 the width 66.7 becomes 67, and the odd spare column goes to the right.
INSTANTIATE_TEST_SUITE_P(Windows, LayoutPictureCases,
                         testing::Values(LayoutCase{960, 720, Aspect::Original, {{0, 0, 960, 720}, 3, 3}},
                                         LayoutCase{960, 720, Aspect::Square, {{0, 60, 960, 600}, 3, 3}},
                                         LayoutCase{640, 400, Aspect::Square, {{0, 0, 640, 400}, 2, 2}},
                                         LayoutCase{320, 240, Aspect::Original, {{0, 0, 320, 240}, 1, 1}},
                                         LayoutCase{1920, 1080, Aspect::Original, {{240, 0, 1440, 1080}, 4, 5}},
                                         LayoutCase{1920, 1080, Aspect::Square, {{96, 0, 1728, 1080}, 5, 5}},
                                         LayoutCase{1200, 600, Aspect::Original, {{200, 0, 800, 600}, 2, 3}},
                                         LayoutCase{800, 1000, Aspect::Original, {{0, 200, 800, 600}, 2, 3}},
                                         // A high-DPI window of 1280x800 points has twice the pixels.
                                         LayoutCase{2560, 1600, Aspect::Original, {{213, 0, 2133, 1600}, 6, 8}},
                                         LayoutCase{100, 50, Aspect::Original, {{16, 0, 67, 50}, 1, 1}},
                                         LayoutCase{0, 0, Aspect::Original, {{0, 0, 0, 0}, 1, 1}}));

TEST(InitialWindowSize, IsScaleTimes320Wide) {
  EXPECT_EQ(InitialWindowSize(3, Aspect::Original), (PixelRect{0, 0, 960, 720}));
  EXPECT_EQ(InitialWindowSize(3, Aspect::Square), (PixelRect{0, 0, 960, 600}));
  EXPECT_EQ(InitialWindowSize(1, Aspect::Original), (PixelRect{0, 0, 320, 240}));
}

TEST(SharpScaleTaps, WholeFactorsAreNearestNeighbour) {
  const std::vector<ScaleTap> taps = SharpScaleTaps(4, 3, 12);
  for (int d = 0; d < 12; ++d)
    EXPECT_EQ(taps[d], (ScaleTap{static_cast<std::int16_t>(d / 3), static_cast<std::int16_t>(d / 3), 0})) << d;
}

TEST(SharpScaleTaps, TheRemainderBlendsOnlyAtTheBoundariesOfSourcePixels) {
  // 2 source pixels, enlarged 3 times to 6, then linearly to 7.
  const std::vector<ScaleTap> taps = SharpScaleTaps(2, 3, 7);
  // Stops here on a wrong size, since front and back below need a tap to exist.
  ASSERT_EQ(taps.size(), 7u);
  int blended = 0;
  for (const ScaleTap& tap : taps) {
    EXPECT_LE(tap.a, tap.b);
    EXPECT_LE(tap.b, 1);
    if (tap.weightB != 0) ++blended;
  }
  EXPECT_EQ(taps.front(), (ScaleTap{0, 0, 0}));
  EXPECT_EQ(taps.back(), (ScaleTap{1, 1, 0}));
  // Output pixel 3 covers 2.57 to 3.43 of the six enlarged columns, across the boundary at 3; the
  // other six lie wholly on one side.
  EXPECT_EQ(blended, 1) << "one output pixel straddles the boundary between the two";
}

TEST(SharpScaler, RendersPaletteColoursAtTheirScaledPlaces) {
  std::vector<std::uint8_t> frame(platform::ScreenBytes, 0);
  frame[10 * platform::ScreenWidth + 20] = 31;  // white at column 20, row 10
  SharpScaler scaler;
  const WindowLayout layout = LayoutPicture(640, 400, Aspect::Square);
  scaler.Configure(layout);
  // Filled with a value that is neither expected colour, so a pixel left unwritten fails the
  // comparison.
  std::vector<std::uint32_t> out(640 * 400, 0x12345678u);
  scaler.Render(platform::FramePixels(frame.data(), platform::ScreenBytes), out.data(), 640);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Integer division maps each output pixel back to its source: columns 40 and 41 in rows 20
      // and 21 form the dot.
      const bool inDot = x / 2 == 20 && y / 2 == 10;
      ASSERT_EQ(out[y * 640 + x], inDot ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace dotsphere::host
