/*
 * Fits the picture into a grid of braille dots and turns frames into cells. FitCells picks the
 * placement, CellMapper::Configure turns it into spans of source pixels, and Map uses those spans
 * for each frame, so a new placement needs Configure before the next Map. The remaining functions
 * convert dots and colours into what a terminal understands.
 */
#include "host/terminal/terminal_cells.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dotsphere::host {

namespace {

// Width over height of the whole picture.
constexpr double PictureShape(Aspect aspect) {
  return aspect == Aspect::Original ? 4.0 / 3.0 : static_cast<double>(platform::ScreenWidth) / platform::ScreenHeight;
}

int Rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// Both ends of a span use the same formula, so one span ends where the next begins: 10 pixels over
// 4 outputs give 0-2, 2-5, 5-7 and 7-10, ends excluded. With more outputs than pixels a span would
// come out empty, so it is widened to one pixel and neighbours repeat it.
std::vector<Span> SpreadSpans(int sourcePixels, int outputPixels) {
  std::vector<Span> spans;
  spans.reserve(static_cast<std::size_t>(std::max(outputPixels, 0)));
  for (int i = 0; i < outputPixels; ++i) {
    const int first = static_cast<int>(static_cast<long long>(i) * sourcePixels / outputPixels);
    const int end = static_cast<int>(static_cast<long long>(i + 1) * sourcePixels / outputPixels);
    spans.push_back({first, std::max(end, first + 1)});
  }
  return spans;
}

const std::array<int, 256>& LuminanceTable() {
  static const std::array<int, 256> table = [] {
    std::array<int, 256> values{};
    for (int i = 0; i < 256; ++i) values[i] = Luminance(DefaultColour(static_cast<std::uint8_t>(i)));
    return values;
  }();
  return table;
}

CellPlacement FitCells(const TerminalSize& terminal, Aspect aspect) {
  CellPlacement placement;
  if (terminal.columns <= 0 || terminal.rows <= 0) return placement;
  // Height over width of one dot: a quarter of a cell's height over half its width.
  double dotShape = 1.0;
  // An 80x24 terminal of 640x480 pixels has cells of 8x20, so dots of 4x5 and a shape of 1.25. The
  // clamp keeps implausible pixel sizes from squashing the picture to nothing.
  if (terminal.pixelWidth > 0 && terminal.pixelHeight > 0)
    dotShape = std::clamp(
        static_cast<double>(terminal.pixelHeight) * terminal.columns / (2.0 * terminal.pixelWidth * terminal.rows),
        0.25, 4.0);
  const double shape = PictureShape(aspect);
  const int maxColumns = std::min(terminal.columns, platform::ScreenWidth / CellDotsAcross) * CellDotsAcross;
  const long long maxRows = static_cast<long long>(terminal.rows) * CellDotsDown;
  // Tries the full width first and falls back to the full height if that is too tall. For a 4:3
  // picture with square dots in 24 rows, 160 dot columns would need 120 dot rows but only 96 fit,
  // so the result is 128x96 dots, or 64x24 cells.
  int dotColumns = maxColumns;
  long long dotRows = std::max(1, Rounded(dotColumns / (dotShape * shape)));
  if (dotRows > maxRows) {
    dotRows = maxRows;
    dotColumns = std::clamp(Rounded(static_cast<double>(dotRows) * dotShape * shape), 1, maxColumns);
  }
  placement.dotColumns = dotColumns;
  placement.dotRows = static_cast<int>(dotRows);
  placement.columns = (dotColumns + CellDotsAcross - 1) / CellDotsAcross;
  placement.rows = (placement.dotRows + CellDotsDown - 1) / CellDotsDown;
  // An odd spare column or row ends up on the right or at the bottom.
  placement.left = (terminal.columns - placement.columns) / 2;
  placement.top = (terminal.rows - placement.rows) / 2;
  return placement;
}

std::uint8_t BrailleBit(int across, int down) {
  // The first three rows count down the left column and then the right; the bottom row takes the
  // two highest bits.
  static constexpr std::array<std::array<std::uint8_t, 4>, 2> Bits{
      {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}}};
  return Bits[across][down];
}

std::string BrailleUtf8(std::uint8_t dots) {
  // Code points from U+2800 to U+28FF take three bytes in UTF-8: all eight dots give U+28FF, the
  // bytes E2 A3 BF.
  const unsigned code = 0x2800u + dots;
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

std::uint8_t NearestXtermGrey(Rgb8 colour) {
  const int level = (Luminance(colour) + 500) / 1000;
  // The grey ramp 232-255 (8, 18, ... 238), the cube's greys, black and white.
  std::uint8_t best = 16;
  // Starts from black, index 16, whose distance is the level itself. Only a strictly nearer grey
  // replaces the best: level 90 picks 240 (value 88) over the cube's 59 (value 95), while 255
  // picks the cube's white, 231.
  int bestDistance = level;
  const auto consider = [&](int index, int value) {
    if (std::abs(level - value) < bestDistance) {
      bestDistance = std::abs(level - value);
      best = static_cast<std::uint8_t>(index);
    }
  };
  for (int i = 0; i < 24; ++i) consider(232 + i, 8 + 10 * i);
  static constexpr std::array<int, 6> CubeLevels{0, 95, 135, 175, 215, 255};
  // In the colour cube, equal red, green and blue steps lie 36 + 6 + 1 = 43 indices apart.
  for (int i = 1; i < 6; ++i) consider(16 + 43 * i, CubeLevels[i]);
  return best;
}

void CellMapper::Configure(const CellPlacement& placement) {
  placement_ = placement;
  dotColumns_ = SpreadSpans(platform::ScreenWidth, placement.dotColumns);
  dotRows_ = SpreadSpans(platform::ScreenHeight, placement.dotRows);
}

void CellMapper::Map(platform::FramePixels frame, std::vector<Cell>& cells) const {
  const std::array<int, 256>& luminance = LuminanceTable();
  cells.assign(static_cast<std::size_t>(placement_.columns) * placement_.rows, Cell{});
  for (int dotRow = 0; dotRow < placement_.dotRows; ++dotRow) {
    const Span& rowSpan = dotRows_[dotRow];
    const int down = dotRow % CellDotsDown;
    Cell* cellRow = cells.data() + static_cast<std::size_t>(dotRow / CellDotsDown) * placement_.columns;
    for (int dotColumn = 0; dotColumn < placement_.dotColumns; ++dotColumn) {
      const Span& columnSpan = dotColumns_[dotColumn];
      Cell& cell = cellRow[dotColumn / CellDotsAcross];
      for (int y = rowSpan.first; y < rowSpan.end; ++y) {
        for (int x = columnSpan.first; x < columnSpan.end; ++x) {
          const std::uint8_t index = frame[platform::RowOffset(y) + x];
          if (luminance[index] == 0) continue;
          cell.dots |= BrailleBit(dotColumn % CellDotsAcross, down);
          // Colour 0 means that no lit pixel has been found yet. On equal brightness the first
          // pixel found keeps its place.
          if (cell.colour == 0 || luminance[index] > luminance[cell.colour]) cell.colour = index;
        }
      }
    }
  }
}

}  // namespace dotsphere::host
