/*
 * Checks the way from a window's size to the pixels drawn in it. A layout gives the picture's
 * rectangle and its whole factors, the scaler is configured with that layout and turns palette
 * indices into 32-bit colours, and the tile tracker reports the rectangles where a frame differs
 * from the one before. Layout and window sizes are tested with tables of numbers. The drawing
 * tests depend on order: Configure comes before Render, and Reset takes the first frame before
 * Advance takes the later ones. One repeatable source of moving dots feeds both the partial
 * redraws and the tile checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/picture/palette.hpp"
#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "host/window/dirty_tiles.hpp"

namespace dotsphere::host {
namespace {

// In expected, the inner braces are the picture's rectangle within the window, and the two numbers
// after them are the whole factors across and down.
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

// For 1920x1080 at the original shape the height is the limit: 1080 * 4 / 3 = 1440 wide, leaving
// (1920 - 1440) / 2 = 240 on the left. The factors are rounded down, 1440 / 320 = 4.5 to 4 and
// 1080 / 200 = 5.4 to 5, but never below 1, as the 100x50 and the empty window show. An odd
// remainder puts the smaller half first: 100 - 67 = 33 gives x = 16.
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

// The width is the same for both shapes; only the height differs. At scale 3 it is 960 * 3 / 4 =
// 720 for the original shape and 200 * 3 = 600 for square pixels.
TEST(InitialWindowSize, IsScaleTimes320Wide) {
  EXPECT_EQ(InitialWindowSize(3, Aspect::Original), (PixelRect{0, 0, 960, 720}));
  EXPECT_EQ(InitialWindowSize(3, Aspect::Square), (PixelRect{0, 0, 960, 600}));
  EXPECT_EQ(InitialWindowSize(1, Aspect::Original), (PixelRect{0, 0, 320, 240}));
}

// Both rectangles are in desktop coordinates, so the usable area's own offset has to be carried
// into the expected position.
struct FitCase {
  int scale;
  Aspect aspect;
  PixelRect usable;
  PixelRect expected;
};

class FittedWindowCases : public testing::TestWithParam<FitCase> {};

TEST_P(FittedWindowCases, TakesTheLargestScaleThatFitsAndCentresIt) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FittedWindow(c.scale, c.aspect, c.usable), c.expected)
      << "scale " << c.scale << " on " << c.usable.width << "x" << c.usable.height;
}

// The requested scale is an upper limit. Scale 16 on 1280x1024 falls to 4, which gives 1280x960,
// and (1024 - 960) / 2 = 32 centres it. Below a panel of 30 rows, y is 30 + (1050 - 720) / 2 =
// 195; on the second screen, x is 1920 + (1280 - 640) / 2 = 2240.
INSTANTIATE_TEST_SUITE_P(Desktops, FittedWindowCases,
                         testing::Values(
                             // A panel at the top of a 1920x1080 screen leaves 1050 rows.
                             FitCase{3, Aspect::Original, {0, 30, 1920, 1050}, {480, 195, 960, 720}},
                             FitCase{16, Aspect::Original, {0, 0, 1280, 1024}, {0, 32, 1280, 960}},
                             FitCase{16, Aspect::Square, {0, 0, 1920, 1080}, {160, 40, 1600, 1000}},
                             FitCase{5, Aspect::Original, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}},
                             // A second screen to the right of the first.
                             FitCase{2, Aspect::Original, {1920, 0, 1280, 1024}, {2240, 272, 640, 480}},
                             // Not even scale 1 fits: the largest window of the picture's shape that does.
                             FitCase{1, Aspect::Original, {0, 0, 300, 200}, {16, 0, 267, 200}}));

// The arguments are source pixels, whole factor and output pixels. As 4 * 3 is exactly 12, nothing
// remains to blend: output pixel 7 reads source pixel 7 / 3 = 2 for both a and b, with weight 0.
TEST(SharpScaleTaps, WholeFactorsAreNearestNeighbour) {
  const std::vector<ScaleTap> taps = SharpScaleTaps(4, 3, 12);
  for (int d = 0; d < 12; ++d)
    EXPECT_EQ(taps[d], (ScaleTap{static_cast<std::int16_t>(d / 3), static_cast<std::int16_t>(d / 3), 0})) << d;
}

TEST(SharpScaleTaps, TheRemainderBlendsOnlyAtTheBoundariesOfSourcePixels) {
  // 2 source pixels, enlarged 3 times to 6, then linearly to 7.
  const std::vector<ScaleTap> taps = SharpScaleTaps(2, 3, 7);
  ASSERT_EQ(taps.size(), 7u);
  int blended = 0;
  // The order of a and b and the upper limit of 1 keep both reads inside the two source pixels.
  for (const ScaleTap& tap : taps) {
    EXPECT_LE(tap.a, tap.b);
    EXPECT_LE(tap.b, 1);
    if (tap.weightB != 0) ++blended;
  }
  EXPECT_EQ(taps.front(), (ScaleTap{0, 0, 0}));
  EXPECT_EQ(taps.back(), (ScaleTap{1, 1, 0}));
  // Output pixel 3 covers 3 * 6 / 7 = 2.57 to 3.43 of the enlarged row and so crosses 3, where the
  // first source pixel ends. The other six lie wholly on one side.
  EXPECT_EQ(blended, 1) << "one output pixel straddles the boundary between the two";
}

TEST(SharpScaler, RendersPaletteColoursAtTheirScaledPlaces) {
  std::vector<std::uint8_t> frame(platform::ScreenBytes, 0);
  frame[10 * platform::ScreenWidth + 20] = 31;  // white at column 20, row 10
  SharpScaler scaler;
  // 640x400 with square pixels is exactly twice the frame, so there is no blending and the white
  // pixel must fill columns 40 and 41 of rows 20 and 21.
  const WindowLayout layout = LayoutPicture(640, 400, Aspect::Square);
  scaler.Configure(layout);
  // The filler equals neither expected colour, so an output pixel that Render leaves untouched
  // fails the comparison.
  std::vector<std::uint32_t> out(640 * 400, 0x12345678u);
  scaler.Render(platform::FramePixels(frame.data(), platform::ScreenBytes), out.data(), 640);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inDot = x / 2 == 20 && y / 2 == 10;
      ASSERT_EQ(out[y * 640 + x], inDot ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  }
}

// A frame as the animation leaves it: dots of one, two or four pixels in the grey ramp, some at
// the edges of the frame.
class DotFrames {
 public:
  // All old dots are erased before a new one is drawn; erasing and drawing dot by dot would cut
  // holes in new dots that overlap old ones. The frame is returned as a copy, so a caller can keep
  // an earlier one to compare with.
  std::vector<std::uint8_t> Next() {
    for (const Dot& dot : dots_) Plot(dot, 0);
    for (Dot& dot : dots_) {
      // At most column 318 and row 198, so that the second column and row of a larger dot still
      // lie inside the frame.
      dot.column = static_cast<int>(Random() % 319);
      dot.row = static_cast<int>(Random() % 199);
      dot.size = 1 + static_cast<int>(Random() % 3);
      dot.colour = static_cast<std::uint8_t>(17 + Random() % 15);
    }
    // Set after the loop, which would otherwise move them. The first covers the bottom right
    // corner up to column 319, row 199. The third sits in the last column and must stay one pixel
    // wide, or it would run on into the next row.
    dots_[0] = {318, 198, 3, 31};
    dots_[1] = {0, 0, 1, 17};
    dots_[2] = {319, static_cast<int>(Random() % 200), 1, 24};
    for (const Dot& dot : dots_) Plot(dot, dot.colour);
    return frame_;
  }

 private:
  struct Dot {
    int column, row, size;
    std::uint8_t colour;
  };
  // The fixed start value gives the same frames on each run, so a failure can be repeated. The low
  // eight bits are dropped because in a generator modulo a power of two they repeat after few
  // steps.
  std::uint32_t Random() { return state_ = state_ * 1664525u + 1013904223u, state_ >> 8; }
  // Size is a kind, not a pixel count: 1 is a single pixel, 2 a pair side by side, and 3 a block
  // of two by two.
  void Plot(const Dot& dot, std::uint8_t colour) {
    const auto put = [&](int column, int row) { frame_[row * platform::ScreenWidth + column] = colour; };
    put(dot.column, dot.row);
    if (dot.size >= 2) put(dot.column + 1, dot.row);
    if (dot.size == 3) {
      put(dot.column, dot.row + 1);
      put(dot.column + 1, dot.row + 1);
    }
  }
  std::uint32_t state_ = 12345;
  // The dots start with colour 0 on a frame of zeros, so the first erasing pass changes nothing.
  std::vector<Dot> dots_ = std::vector<Dot>(201, Dot{100, 100, 1, 0});
  std::vector<std::uint8_t> frame_ = std::vector<std::uint8_t>(platform::ScreenBytes, 0);
};

// The length passed is the constant and not frame.size(), so the vector must hold at least
// ScreenBytes bytes.
platform::FramePixels Pixels(const std::vector<std::uint8_t>& frame) {
  return platform::FramePixels(frame.data(), platform::ScreenBytes);
}

struct OutputSize {
  int width, height;
  Aspect aspect;
};

class ChangedAreaUpdates : public testing::TestWithParam<OutputSize> {};

// The window is updated only where frames differ; what it shows must be the full redraw's picture.
TEST_P(ChangedAreaUpdates, GiveThePictureOfAFullRedraw) {
  const OutputSize& size = GetParam();
  const WindowLayout layout = LayoutPicture(size.width, size.height, size.aspect);
  const int width = layout.picture.width;
  const int height = layout.picture.height;
  SharpScaler scaler;
  scaler.Configure(layout);
  DirtyTiles changes;
  DotFrames frames;
  std::vector<std::uint8_t> frame = frames.Next();
  // Holds the picture alone, without the window's borders, so areas count from the picture's own
  // corner and the row length is the picture's width.
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(width) * height);
  scaler.Render(Pixels(frame), shown.data(), width);
  // The tracker must start from the same frame that was just drawn; otherwise later differences
  // would be taken against something that shown does not hold.
  changes.Reset(Pixels(frame));
  std::vector<std::uint32_t> full(shown.size());
  for (int step = 0; step < 12; ++step) {
    frame = frames.Next();
    for (const PixelRect& changed : changes.Advance(Pixels(frame))) {
      // Turns a rectangle of frame pixels into one of picture pixels. It has to include output
      // pixels that only blend in a changed pixel, or they would keep their old colour and differ
      // from the full redraw.
      const PixelRect area = scaler.Reach(changed);
      // Fatal checks, made before the drawing, because RenderArea gets a bare pointer into shown
      // and an area outside the picture would write past the buffer.
      ASSERT_GE(area.x, 0);
      ASSERT_GE(area.y, 0);
      ASSERT_LE(area.x + area.width, width);
      ASSERT_LE(area.y + area.height, height);
      // The pointer is to the area's first pixel, while the row length stays that of the whole
      // picture. In a picture 960 wide, an area at 30,6 starts at 6 * 960 + 30 = 5790.
      scaler.RenderArea(Pixels(frame), area, shown.data() + area.y * width + area.x, width);
    }
    // Samples one pixel to see that Advance has taken over the new frame, against which the next
    // step is compared.
    ASSERT_EQ(changes.Shown()[12345], frame[12345]);
    scaler.Render(Pixels(frame), full.data(), width);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(shown[y * width + x], full[y * width + x]) << "step " << step << " at " << x << "," << y;
  }
}

// The sizes cover exact doubling (640x400), a whole factor across with a remainder down (960x720),
// remainders both ways (1001x677), and a picture smaller than the frame (100x50).
INSTANTIATE_TEST_SUITE_P(Sizes, ChangedAreaUpdates,
                         testing::Values(OutputSize{320, 240, Aspect::Original}, OutputSize{960, 720, Aspect::Original},
                                         OutputSize{1001, 677, Aspect::Original},
                                         OutputSize{1920, 1080, Aspect::Original}, OutputSize{640, 400, Aspect::Square},
                                         OutputSize{100, 50, Aspect::Original}));

TEST(DirtyTiles, CoverEveryChangedPixelAndNoUnchangedTile) {
  DotFrames frames;
  DirtyTiles changes;
  std::vector<std::uint8_t> before = frames.Next();
  changes.Reset(Pixels(before));
  EXPECT_TRUE(changes.Advance(Pixels(before)).empty()) << "an unchanged frame changes nothing";
  for (int step = 0; step < 5; ++step) {
    const std::vector<std::uint8_t> after = frames.Next();
    std::vector<bool> covered(platform::ScreenBytes, false);
    for (const PixelRect& area : changes.Advance(Pixels(after))) {
      for (int row = area.y; row < area.y + area.height; ++row) {
        // A tile is one row high and ChangeTileWidth wide. The walk relies on areas made of whole
        // tiles; each tile must hold at least one changed pixel, so areas may not be padded with
        // unchanged tiles.
        for (int tile = area.x; tile < area.x + area.width; tile += ChangeTileWidth) {
          bool tileChanged = false;
          for (int column = tile; column < tile + ChangeTileWidth; ++column) {
            covered[row * platform::ScreenWidth + column] = true;
            tileChanged = tileChanged ||
                          before[row * platform::ScreenWidth + column] != after[row * platform::ScreenWidth + column];
          }
          EXPECT_TRUE(tileChanged) << "tile at " << tile << "," << row << " did not change";
        }
      }
    }
    // The opposite check: a pixel that differs but lies in no area would stay stale in the window.
    for (int i = 0; i < platform::ScreenBytes; ++i)
      ASSERT_TRUE(before[i] == after[i] || covered[i]) << "pixel " << i % 320 << "," << i / 320 << " left out";
    before = after;
  }
}

TEST(DirtyTiles, ADotInTheCornerIsOneSmallRectangle) {
  std::vector<std::uint8_t> frame(platform::ScreenBytes, 0);
  DirtyTiles changes;
  changes.Reset(Pixels(frame));
  // The offsets are row * 320 + column: 198 * 320 + 318 = 63678 and 199 * 320 + 318 = 63998, each
  // with its right neighbour. The changes in the two rows must come back joined as one rectangle.
  for (const int offset : {63678, 63679, 63998, 63999}) frame[offset] = 31;
  const std::vector<PixelRect>& areas = changes.Advance(Pixels(frame));
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], (PixelRect{318, 198, 2, 2}));
}

}  // namespace
}  // namespace dotsphere::host
