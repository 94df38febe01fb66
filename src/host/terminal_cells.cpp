/*
 * Reduces a frame to coloured braille cells and supplies the pieces for printing them: the
 * placement, the UTF-8 character and a grey for 256-colour terminals. A CellMapper is configured
 * with a placement, from which it derives the source pixels behind each dot; Map then applies
 * these spans to one frame after another. Brightness comes from the default palette, through a
 * table shared by all mappers.
 */
#include "host/terminal_cells.hpp"

#include <algorithm>
#include <cstdlib>

namespace dotsphere::host {

namespace {

// Brightness for choosing the brightest pixel of a cell; black counts as unlit.
int Brightness(std::uint8_t index) {
  // The weights add up to 1000, so white gives 255000, and only pure black gives 0.
  const Rgb8 colour = DefaultColour(index);
  return 299 * colour.red + 587 * colour.green + 114 * colour.blue;
}

// Built on first use and kept, as Map looks up the brightness of each pixel it visits.
const std::array<int, 256>& BrightnessTable() {
  static const std::array<int, 256> table = [] {
    std::array<int, 256> values{};
    for (int i = 0; i < 256; ++i) values[i] = Brightness(static_cast<std::uint8_t>(i));
    return values;
  }();
  return table;
}

// Each of `dots` spans covers at least one of `pixels` source pixels, and together they
// cover all of them.
std::vector<int> SpanStarts(int pixels, int dots) {
  // One entry more than dots, so that each span ends where the next starts: 320 pixels over 160
  // dots give 0, 2, 4 ... 320.
  std::vector<int> starts(static_cast<std::size_t>(dots) + 1);
  for (int d = 0; d <= dots; ++d) starts[d] = static_cast<int>(static_cast<long long>(d) * pixels / dots);
  return starts;
}

}  // namespace

CellPlacement FitCells(int terminalColumns, int terminalRows) {
  CellPlacement placement;
  // At full size each dot is exactly one pixel, so the 3:8 rule below is not applied: 160 columns
  // take 50 rows, not 60.
  if (terminalColumns >= FullColumns && terminalRows >= FullRows) {
    placement.columns = FullColumns;
    placement.rows = FullRows;
  } else {
    // 4:3 in cell widths, a cell being two widths tall: rows = columns * 3 / 8.
    placement.columns = std::min(terminalColumns, terminalRows * 8 / 3);
    // Adding 4 rounds to the nearest row. A terminal of 80x40 gives 80 columns and 244 / 8 = 30
    // rows, with 5 rows free above.
    placement.rows = std::min(terminalRows, (placement.columns * 3 + 4) / 8);
  }
  // Negative terminal sizes end as an empty picture.
  placement.columns = std::max(placement.columns, 0);
  placement.rows = std::max(placement.rows, 0);
  placement.left = (terminalColumns - placement.columns) / 2;
  placement.top = (terminalRows - placement.rows) / 2;
  return placement;
}

std::uint8_t BrailleBit(int across, int down) {
  // The bottom dots hold the two highest bits, out of step with the rows above, so the bits are
  // looked up rather than shifted.
  static constexpr std::array<std::array<std::uint8_t, 4>, 2> Bits{
      {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}}};
  return Bits[across][down];
}

std::string BrailleUtf8(std::uint8_t dots) {
  // The code stays within U+2800 to U+28FF, which is why three bytes always do: all eight dots
  // give E2 A3 BF.
  const unsigned code = 0x2800u + dots;
  return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
          static_cast<char>(0x80 | (code & 0x3F))};
}

std::uint8_t NearestXtermGrey(Rgb8 colour) {
  const int level = (299 * colour.red + 587 * colour.green + 114 * colour.blue + 500) / 1000;
  // The grey ramp 232-255 (8, 18, ... 238), the cube's greys, black and white.
  std::uint8_t best = 16;
  // Index 16 is black, so its distance is the level itself. Only a smaller distance replaces it,
  // and on a tie the earlier candidate stays. Level 95 first finds 241 (value 98), then 59, which
  // matches exactly.
  int bestDistance = level;
  const auto consider = [&](int index, int value) {
    if (std::abs(level - value) < bestDistance) {
      bestDistance = std::abs(level - value);
      best = static_cast<std::uint8_t>(index);
    }
  };
  for (int i = 0; i < 24; ++i) consider(232 + i, 8 + 10 * i);
  static constexpr std::array<int, 6> CubeLevels{0, 95, 135, 175, 215, 255};
  // Equal steps of red, green and blue in the 6x6x6 cube lie 36 + 6 + 1 = 43 apart.
  for (int i = 1; i < 6; ++i) consider(16 + 43 * i, CubeLevels[i]);
  return best;
}

void CellMapper::Configure(const CellPlacement& placement) {
  placement_ = placement;
  const std::vector<int> columns = SpanStarts(platform::ScreenWidth, placement.columns * CellDotsAcross);
  const std::vector<int> rows = SpanStarts(platform::ScreenHeight, placement.rows * CellDotsDown);
  dotColumns_.clear();
  dotRows_.clear();
  // Where dots outnumber pixels, neighbouring starts can be equal; the extra one keeps such a span
  // from being empty, and both dots show the same pixel.
  for (std::size_t i = 0; i + 1 < columns.size(); ++i)
    dotColumns_.push_back({columns[i], std::max(columns[i + 1], columns[i] + 1)});
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) dotRows_.push_back({rows[i], std::max(rows[i + 1], rows[i] + 1)});
}

void CellMapper::Map(platform::FramePixels frame, std::vector<Cell>& cells) const {
  const std::array<int, 256>& brightness = BrightnessTable();
  // Resets each cell to blank, since the loops below only add dots and would otherwise keep those
  // of the frame before.
  cells.assign(static_cast<std::size_t>(placement_.columns) * placement_.rows, Cell{});
  for (int row = 0; row < placement_.rows; ++row) {
    for (int column = 0; column < placement_.columns; ++column) {
      Cell& cell = cells[static_cast<std::size_t>(row) * placement_.columns + column];
      int brightest = 0;
      for (int down = 0; down < CellDotsDown; ++down) {
        const Span& rowSpan = dotRows_[row * CellDotsDown + down];
        for (int across = 0; across < CellDotsAcross; ++across) {
          const Span& columnSpan = dotColumns_[column * CellDotsAcross + across];
          for (int y = rowSpan.first; y < rowSpan.end; ++y) {
            for (int x = columnSpan.first; x < columnSpan.end; ++x) {
              const std::uint8_t index = frame[y * platform::ScreenWidth + x];
              // Black lights no dot, so a cell over nothing but black stays equal to a default
              // Cell.
              if (brightness[index] == 0) continue;
              cell.dots |= BrailleBit(across, down);
              // Compared over the whole cell, not per dot, because its dots share one colour;
              // among equally bright pixels the first one visited wins.
              if (brightness[index] > brightest) {
                brightest = brightness[index];
                cell.colour = index;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace dotsphere::host
