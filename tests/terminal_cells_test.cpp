/*
 * Pins the arithmetic that turns a 320x200 frame of palette indices into braille characters, two
 * pixels across and four down to a cell at full resolution. FitCells places the picture in a
 * terminal, CellMapper::Configure takes that placement, and Map then fills the cells, as often as
 * there are frames. The frames here are zero but for a few lit pixels, so each expected cell can
 * be worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/terminal_cells.hpp"

namespace dotsphere::host {
namespace {

// The expected placement reads left, top, columns, rows. With cells twice as high as wide, a 4:3
// picture has 8 columns to 3 rows: 120x40 gives 40 * 8 / 3 = 106 columns, and (120 - 106) / 2 = 7
// on the left. Fractions are dropped.
struct FitCase {
  int columns, rows;
  CellPlacement expected;
};

class FitCellsCases : public testing::TestWithParam<FitCase> {};

TEST_P(FitCellsCases, FullResolutionWhenItFitsElseThe43PictureThatDoes) {
  EXPECT_EQ(FitCells(GetParam().columns, GetParam().rows), GetParam().expected)
      << GetParam().columns << "x" << GetParam().rows;
}

INSTANTIATE_TEST_SUITE_P(Terminals, FitCellsCases,
                         testing::Values(FitCase{160, 50, {0, 0, 160, 50}}, FitCase{200, 60, {20, 5, 160, 50}},
                                         FitCase{80, 24, {8, 0, 64, 24}}, FitCase{120, 40, {7, 0, 106, 40}},
                                         FitCase{159, 50, {13, 0, 133, 50}}, FitCase{200, 45, {40, 0, 120, 45}},
                                         FitCase{40, 100, {0, 42, 40, 15}}, FitCase{0, 0, {0, 0, 0, 0}}));

TEST(Braille, DotBitsAndUtf8) {
  EXPECT_EQ(BrailleUtf8(0x00), "\u2800");
  EXPECT_EQ(BrailleUtf8(0xFF), "\u28FF");
  // The whole left column: 0x01 + 0x02 + 0x04 + 0x40 = 0x47, added to U+2800.
  EXPECT_EQ(BrailleUtf8(0x47), "\u2847");
  // Dots 1-2-3-7 down the left, 4-5-6-8 down the right.
  const std::vector<std::uint8_t> left{0x01, 0x02, 0x04, 0x40};
  const std::vector<std::uint8_t> right{0x08, 0x10, 0x20, 0x80};
  for (int down = 0; down < 4; ++down) {
    EXPECT_EQ(BrailleBit(0, down), left[down]);
    EXPECT_EQ(BrailleBit(1, down), right[down]);
  }
}

// The palette's grey ramp runs from index 232 in steps of ten from level 8, so 18 is index 233.
// Black and white come from the colour cube, at its ends 16 and 231.
TEST(NearestXtermGrey, PicksTheClosestGreyOfThe256ColourPalette) {
  EXPECT_EQ(NearestXtermGrey({0, 0, 0}), 16);
  EXPECT_EQ(NearestXtermGrey({255, 255, 255}), 231);
  EXPECT_EQ(NearestXtermGrey({20, 20, 20}), 233);     // darkest grey of the ramp: 18
  // A tie: 108 and 118 are both 5 away, and the darker one is expected.
  EXPECT_EQ(NearestXtermGrey({113, 113, 113}), 242);  // 108
  EXPECT_EQ(NearestXtermGrey({95, 95, 95}), 59);      // the colour cube has this grey exactly
  EXPECT_EQ(NearestXtermGrey({97, 97, 97}), 241);     // the ramp's 98 is nearer than the cube's 95
}

struct PatternCase {
  const char* what;
  std::vector<std::pair<int, std::uint8_t>> pixels;  // offset, palette index
  int cell;                                          // index of the cell that shows them
  Cell expected;
};

class FullResolutionCells : public testing::TestWithParam<PatternCase> {};

TEST_P(FullResolutionCells, MapPixelPatternsToBrailleAndTheBrightestColour) {
  const PatternCase& c = GetParam();
  std::vector<std::uint8_t> frame(platform::ScreenBytes, 0);
  for (const auto& [offset, index] : c.pixels) frame[offset] = index;
  CellMapper mapper;
  mapper.Configure(FitCells(160, 50));
  std::vector<Cell> cells;
  mapper.Map(platform::FramePixels(frame.data(), platform::ScreenBytes), cells);
  ASSERT_EQ(cells.size(), 160u * 50u);
  // Dark cells are compared too, with a default Cell, so a dot in the wrong place fails as a
  // missing one does.
  for (std::size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(cells[i], static_cast<int>(i) == c.cell ? c.expected : Cell{}) << c.what << " cell " << i;
}

constexpr int At(int column, int row) { return row * platform::ScreenWidth + column; }

// The cell index is y / 4 * 160 + x / 2: the 2x2 dot at (10, 4) falls in cell 165, with bits 0x01
// + 0x02 + 0x08 + 0x10 = 0x1B. In "brightest wins" all three dots stay lit, 0x01 + 0x20 + 0x40 =
// 0x61, and the cell takes the highest index, 30.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FullResolutionCells,
    testing::Values(PatternCase{"top left dot", {{At(0, 0), 31}}, 0, {0x01, 31}},
                    PatternCase{"bottom right of a cell", {{At(1, 3), 20}}, 0, {0x80, 20}},
                    PatternCase{"a 2x2 dot",
                                {{At(10, 4), 25}, {At(11, 4), 25}, {At(10, 5), 25}, {At(11, 5), 25}},
                                160 + 5,
                                {0x1B, 25}},
                    PatternCase{"brightest wins", {{At(2, 0), 18}, {At(3, 2), 30}, {At(2, 3), 22}}, 1, {0x61, 30}},
                    PatternCase{"last cell", {{At(319, 199), 17}}, 160 * 50 - 1, {0x80, 17}}));

TEST(ScaledCells, NoLitPixelVanishes) {
  for (const auto& [columns, rows] : {std::pair{80, 24}, {120, 40}, {40, 12}, {200, 45}}) {
    CellMapper mapper;
    const CellPlacement placement = FitCells(columns, rows);
    mapper.Configure(placement);
    std::vector<Cell> cells;
    // A step of 997 is three rows and 37 columns, so the lit pixel lands in a different column
    // each time.
    for (int offset = 0; offset < platform::ScreenBytes; offset += 997) {
      std::vector<std::uint8_t> frame(platform::ScreenBytes, 0);
      frame[offset] = 17;
      // The same cells vector is passed again for each frame, so a dot left over from the last one
      // would make the count two.
      mapper.Map(platform::FramePixels(frame.data(), platform::ScreenBytes), cells);
      int lit = 0;
      for (const Cell& cell : cells) lit += std::popcount(cell.dots);
      EXPECT_EQ(lit, 1) << columns << "x" << rows << " pixel " << offset;
    }
  }
}

}  // namespace
}  // namespace dotsphere::host
