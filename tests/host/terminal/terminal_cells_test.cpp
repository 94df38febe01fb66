/*
 * Checks how a frame is shown as Braille characters, each cell holding two dots across and four
 * down. FitCells places the picture in the terminal, and CellMapper is configured with that
 * placement before Map turns a frame into cells of dot bits and a palette index. SpreadSpans
 * divides source pixels evenly among output dots, and small helpers give the bit of a dot, the
 * character's UTF-8 and the nearest terminal grey. The last tests run the placement and the
 * mapping together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/terminal/terminal_cells.hpp"

namespace dotsphere::host {
namespace {

// The terminal is columns and rows, optionally followed by its size in pixels. The expected
// placement is left, top, columns and rows in cells, then width and height in dots.
struct FitCase {
  const char* what;
  TerminalSize terminal;
  Aspect aspect;
  CellPlacement expected;
};

class FitCellsCases : public testing::TestWithParam<FitCase> {};

TEST_P(FitCellsCases, TheLargestPictureOfTheShapeThatFitsCentred) {
  EXPECT_EQ(FitCells(GetParam().terminal, GetParam().aspect), GetParam().expected) << GetParam().what;
}

constexpr Aspect Original = Aspect::Original;
constexpr Aspect Square = Aspect::Square;

// In 80x24 the rows give 24 * 4 = 96 dots, the 4:3 shape 96 * 4 / 3 = 128 dots or 64 columns, and
// (80 - 64) / 2 = 8 centres them. An odd dot count takes a whole column more: 267 dots need 134
// columns. The picture never grows past the frame's detail, however large the terminal, and a
// terminal without columns or rows gives an empty placement.
INSTANTIATE_TEST_SUITE_P(
    Terminals, FitCellsCases,
    testing::Values(
        // Cells twice as tall as wide: a dot is square, so 4:3 is 320x240 dots at most.
        FitCase{"full 4:3", {160, 60}, Original, {0, 0, 160, 60, 320, 240}},
        FitCase{"wider", {200, 60}, Original, {20, 0, 160, 60, 320, 240}},
        FitCase{"16:10 room, 4:3 picture", {160, 50}, Original, {13, 0, 134, 50, 267, 200}},
        FitCase{"80x24", {80, 24}, Original, {8, 0, 64, 24, 128, 96}},
        FitCase{"square pixels", {160, 50}, Square, {0, 0, 160, 50, 320, 200}},
        FitCase{"square pixels at 80x24", {80, 24}, Square, {1, 0, 77, 24, 154, 96}},
        // Cells of 10x24 pixels make a dot 1.2 times as tall as wide: one dot per pixel.
        FitCase{"the original pixel's shape", {160, 60, 1600, 1440}, Original, {0, 5, 160, 50, 320, 200}},
        FitCase{"one cell", {1, 1}, Original, {0, 0, 1, 1, 2, 2}},
        FitCase{"one column", {1, 65535}, Original, {0, 32767, 1, 1, 2, 2}},
        FitCase{"one row", {65535, 1}, Original, {32766, 0, 3, 1, 5, 4}},
        FitCase{"the largest terminal", {65535, 65535}, Original, {32687, 32737, 160, 60, 320, 240}},
        FitCase{"nothing", {0, 0}, Original, {}}, FitCase{"no columns", {0, 24}, Original, {}},
        FitCase{"no rows", {80, 0}, Square, {}}));

// Each output dot gets a half-open range of source pixels. When reducing, the ranges are disjoint
// and leave no gap; when enlarging, neighbouring dots share a source pixel.
TEST(SpreadSpans, EverySourcePixelIsCoveredAndTheSpansAreEven) {
  for (const auto& [source, output] : {std::pair{200, 240}, {320, 267}, {200, 1}, {320, 320}, {200, 1080}, {1, 7}}) {
    const std::vector<Span> spans = SpreadSpans(source, output);
    ASSERT_EQ(spans.size(), static_cast<std::size_t>(output));
    std::vector<int> covered(source, 0);
    for (const Span& span : spans)
      for (int i = span.first; i < span.end; ++i) ++covered[i];
    // For 200 to 1080 the factor is 5.4, so each row must appear 5 or 6 times; for 200 to 240 it
    // appears once or twice.
    const int least = source >= output ? 1 : output / source;
    for (int i = 0; i < source; ++i) {
      // Enlarged, each source pixel gets the whole factor or one more; reduced, it is in one span.
      EXPECT_GE(covered[i], least) << source << " to " << output << " pixel " << i;
      EXPECT_LE(covered[i], source >= output ? 1 : least + 1) << source << " to " << output << " pixel " << i;
    }
  }
  // 200 rows at 4:3: every fifth row is doubled.
  const std::vector<Span> rows = SpreadSpans(200, 240);
  std::vector<int> doubled;
  // Two equal neighbouring spans mean one source row shown twice. 240 - 200 = 40 rows are doubled,
  // spaced 200 / 40 = 5 apart.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i] == rows[i - 1]) doubled.push_back(rows[i].first);
  ASSERT_EQ(doubled.size(), 40u);
  for (std::size_t i = 1; i < doubled.size(); ++i) EXPECT_EQ(doubled[i] - doubled[i - 1], 5);
}

TEST(Braille, DotBitsAndUtf8) {
  EXPECT_EQ(BrailleUtf8(0x00), "\u2800");
  EXPECT_EQ(BrailleUtf8(0xFF), "\u28FF");
  // 0x47 is 0x01 + 0x02 + 0x04 + 0x40, the whole left column. The bits are added to U+2800, the
  // blank pattern.
  EXPECT_EQ(BrailleUtf8(0x47), "\u2847");
  // Dots 1-2-3-7 down the left, 4-5-6-8 down the right.
  const std::vector<std::uint8_t> left{0x01, 0x02, 0x04, 0x40};
  const std::vector<std::uint8_t> right{0x08, 0x10, 0x20, 0x80};
  for (int down = 0; down < 4; ++down) {
    EXPECT_EQ(BrailleBit(0, down), left[down]);
    EXPECT_EQ(BrailleBit(1, down), right[down]);
  }
}

TEST(NearestXtermGrey, PicksTheClosestGreyOfThe256ColourPalette) {
  // Black and white come from the colour cube, entries 16 to 231, and not from the first 16
  // entries, whose colours terminals let users change.
  EXPECT_EQ(NearestXtermGrey({0, 0, 0}), 16);
  EXPECT_EQ(NearestXtermGrey({255, 255, 255}), 231);
  EXPECT_EQ(NearestXtermGrey({20, 20, 20}), 233);     // darkest grey of the ramp: 18
  // The ramp's 108 and 118 are both 5 away from 113, so this case also fixes that a tie goes to
  // the darker grey.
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
  // This size gives exactly 320x200 dots, one per pixel, so the expected bits follow directly from
  // the pixel offsets.
  mapper.Configure(FitCells({160, 50}, Aspect::Square));
  std::vector<Cell> cells;
  mapper.Map(platform::FramePixels(frame.data(), platform::ScreenBytes), cells);
  ASSERT_EQ(cells.size(), 160u * 50u);
  // All other cells must equal the default cell, so a dot or colour that strays into a neighbour
  // fails too.
  for (std::size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(cells[i], static_cast<int>(i) == c.cell ? c.expected : Cell{}) << c.what << " cell " << i;
}

constexpr int At(int column, int row) { return row * platform::ScreenWidth + column; }

// The 2x2 dot at column 10, row 4 lies in cell column 10 / 2 = 5 and cell row 4 / 4 = 1, hence 160
// + 5, and its bits are 0x01 + 0x02 + 0x08 + 0x10 = 0x1B. Where a cell mixes colours, all its
// pixels set dots but the highest index gives the colour.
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
  // None of these sizes has more than 45 * 4 = 180 dot rows, so the frame is only reduced. With
  // more than 200, some source rows would be doubled and one pixel could light two dots.
  for (const auto& [columns, rows] : {std::pair{80, 24}, {120, 40}, {40, 12}, {200, 45}, {1, 1}, {3, 2}}) {
    CellMapper mapper;
    const CellPlacement placement = FitCells({columns, rows}, Aspect::Original);
    mapper.Configure(placement);
    std::vector<Cell> cells;
    // 997 is 3 * 320 + 37, so each sample moves three rows down and 37 columns on, and the samples
    // spread over the whole frame instead of staying in one column.
    for (int offset = 0; offset < platform::ScreenBytes; offset += 997) {
      std::vector<std::uint8_t> frame(platform::ScreenBytes, 0);
      frame[offset] = 17;
      // The same cells vector is used again for each sample, so Map must replace its old contents,
      // or dots of earlier samples would be counted.
      mapper.Map(platform::FramePixels(frame.data(), platform::ScreenBytes), cells);
      int lit = 0;
      for (const Cell& cell : cells) lit += std::popcount(cell.dots);
      EXPECT_EQ(lit, 1) << columns << "x" << rows << " pixel " << offset;
    }
  }
}

}  // namespace
}  // namespace dotsphere::host
