/*
 * Checks what dots and whole frames leave in the frame buffer, a global array that the tests read
 * back. DotAt turns a screen column and row into a point, PlotDot or RedrawFrame writes it, and
 * LitOffsets scans the whole buffer, so a stray lit pixel fails the comparison too. RedrawFrame
 * works from the global PreviousCloud and CurrentCloud, so its fixture fills both after clearing
 * the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/plot.hpp"
#include "display/redraw.hpp"
#include "platform/platform.hpp"
#include "scene/scene_data.hpp"
#include "support/runtime_error.hpp"

namespace dotsphere {
namespace {

// Offsets of the frame buffer that are not 0, in ascending order.
std::vector<int> LitOffsets() {
  std::vector<int> lit;
  for (int offset = 0; offset < static_cast<int>(platform::VideoMemory.size()); ++offset)
    if (platform::VideoMemory[offset] != 0) lit.push_back(offset);
  return lit;
}

// One byte per pixel, row after row: column 318 of row 198 is 198 * 320 + 318 = 63678.
int OffsetOf(int column, int row) { return row * platform::ScreenWidth + column; }

// Points are stored relative to the screen centre (160, 100): column 10, row 20 becomes x = -150,
// y = -80. The last 0 leaves the dot visible.
CloudPoint DotAt(int column, int row, std::uint8_t size, std::uint8_t colour = 31) {
  return {static_cast<std::int16_t>(column - 160), static_cast<std::int16_t>(row - 100), 0, colour, size, 0};
}

class FrameBufferTest : public testing::Test {
 protected:
  void SetUp() override { platform::VideoMemory.fill(0); }
};

struct FootprintCase {
  int column, row;
  std::uint8_t size;
  // Must ascend, because it is compared with LitOffsets element by element.
  std::vector<int> offsets;
};

class PlotDotFootprints : public FrameBufferTest, public testing::WithParamInterface<FootprintCase> {};

TEST_P(PlotDotFootprints, WritesTheDotsPixels) {
  const FootprintCase& c = GetParam();
  PlotDot(DotAt(c.column, c.row, c.size, 29), true);
  EXPECT_EQ(LitOffsets(), c.offsets);
  for (int offset : c.offsets) EXPECT_EQ(platform::VideoMemory[offset], 29);
}

// Size 1 is one pixel, 2 a pair side by side, 3 a two by two square; 0, 4 and 255 draw nothing.
// Offset 32768 is the first beyond the signed 16-bit range, and 63999 is the last pixel of the
// screen.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PlotDotFootprints,
    testing::Values(FootprintCase{10, 20, 1, {OffsetOf(10, 20)}},
                    FootprintCase{10, 20, 2, {OffsetOf(10, 20), OffsetOf(11, 20)}},
                    FootprintCase{10, 20, 3, {OffsetOf(10, 20), OffsetOf(11, 20), OffsetOf(10, 21), OffsetOf(11, 21)}},
                    FootprintCase{318, 50, 2, {OffsetOf(318, 50), OffsetOf(319, 50)}},
                    FootprintCase{318, 198, 3, {63678, 63679, 63998, 63999}}, FootprintCase{128, 102, 1, {32768}},
                    FootprintCase{0, 199, 1, {63680}}, FootprintCase{100, 100, 0, {}}, FootprintCase{100, 100, 4, {}},
                    FootprintCase{100, 100, 255, {}}));

TEST_F(FrameBufferTest, ErasingWritesZeroAndKeepsThePointsColour) {
  const CloudPoint dot = DotAt(40, 40, 3, 27);
  PlotDot(dot, true);
  PlotDot(dot, false);
  EXPECT_TRUE(LitOffsets().empty());
  EXPECT_EQ(dot.colour, 27);
}

// Both anchors sum to exactly 32767, the largest signed 16-bit value: 32607 + 160 and 32667 + 100.
// The neighbouring column or row then needs 32768.
TEST_F(FrameBufferTest, PlotDotSumsAreOverflowChecked) {
  CloudPoint rightEdge{32607, 0, 0, 31, 2, 0};  // the anchor sum fits, its right neighbour does not
  EXPECT_RUNTIME_ERROR_215(PlotDot(rightEdge, true), "PlotDot");
  CloudPoint lowerEdge{0, 32667, 0, 31, 3, 0};
  EXPECT_RUNTIME_ERROR_215(PlotDot(lowerEdge, true), "PlotDot");
}

class RedrawFrameTest : public FrameBufferTest {
 protected:
  void SetUp() override {
    FrameBufferTest::SetUp();
    const CloudPoint offscreen = DotAt(0, 0, 1, 31);
    // Hidden in both frames, yet placed on the top left pixel: a draw that ignored the flag would
    // light offset 0.
    for (CloudPoint& p : PreviousCloud) p = {offscreen.x, offscreen.y, 0, 31, 1, 1};
    CurrentCloud = PreviousCloud;
  }
};

TEST_F(RedrawFrameTest, WritesFollowTheHiddenFlags) {
  // 0: hidden in both frames; 1: appears; 2: disappears; 3: moves.
  CurrentCloud[1] = DotAt(10, 10, 1, 20);
  PreviousCloud[2] = DotAt(20, 20, 1, 21);
  // The fixture left the buffer black, so the previous frame's dot is put there by hand to give
  // the erase something to remove.
  platform::VideoMemory[OffsetOf(20, 20)] = 21;
  PreviousCloud[3] = DotAt(30, 30, 2, 22);
  platform::VideoMemory[OffsetOf(30, 30)] = platform::VideoMemory[OffsetOf(31, 30)] = 22;
  CurrentCloud[3] = DotAt(40, 40, 3, 23);
  RedrawFrame();
  EXPECT_EQ(LitOffsets(), (std::vector<int>{OffsetOf(10, 10), OffsetOf(40, 40), OffsetOf(41, 40), OffsetOf(40, 41),
                                            OffsetOf(41, 41)}));
  EXPECT_EQ(platform::VideoMemory[OffsetOf(10, 10)], 20);
  EXPECT_EQ(platform::VideoMemory[OffsetOf(40, 40)], 23);
}

TEST_F(RedrawFrameTest, LargerIndexDrawsLast) {
  CurrentCloud[4] = DotAt(50, 50, 1, 18);
  CurrentCloud[9] = DotAt(50, 50, 1, 30);
  RedrawFrame();
  EXPECT_EQ(platform::VideoMemory[OffsetOf(50, 50)], 30);
}

// Erasing and drawing alternate point by point: point 4 is drawn, then point 9 clears its old
// pixel at the same place. Erasing the whole old frame first would leave 18 here.
TEST_F(RedrawFrameTest, LaterEraseBlackensAnEarlierPointsFreshDot) {
  CurrentCloud[4] = DotAt(50, 50, 1, 18);
  PreviousCloud[9] = DotAt(50, 50, 1, 30);
  RedrawFrame();
  EXPECT_EQ(platform::VideoMemory[OffsetOf(50, 50)], 0);
}

TEST_F(RedrawFrameTest, UnmovedDotStaysLitUnlessALaterEraseCoversIt) {
  PreviousCloud[5] = CurrentCloud[5] = DotAt(60, 60, 3, 25);
  PreviousCloud[7] = DotAt(61, 61, 1, 17);  // erased after point 5 redrew: takes one pixel
  RedrawFrame();
  EXPECT_EQ(LitOffsets(), (std::vector<int>{OffsetOf(60, 60), OffsetOf(61, 60), OffsetOf(60, 61)}));
}

}  // namespace
}  // namespace dotsphere
