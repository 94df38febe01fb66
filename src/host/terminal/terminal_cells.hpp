#pragma once
// The picture as braille characters: each character cell holds 2x4 dots. The picture keeps the
// chosen shape whatever the terminal's size and the shape of its cells.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/picture/palette.hpp"
#include "host/picture/picture_layout.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

inline constexpr int CellDotsAcross = 2;
inline constexpr int CellDotsDown = 4;

// Brightness in thousandths of the usual video weights: picks the brightest pixel of a cell
// and the nearest grey; 0 only for black.
constexpr int Luminance(Rgb8 colour) { return 299 * colour.red + 587 * colour.green + 114 * colour.blue; }
inline constexpr int MaxLuminance = 255 * 1000;

// The terminal's size in character cells and, where the terminal tells it, in pixels (0 when
// unknown).
struct TerminalSize {
  int columns = 0;
  int rows = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Where the picture stands in the terminal, in character cells, and how many braille dots it
// spans; the dots of the last column and row of cells may be partly unused.
struct CellPlacement {
  int left = 0;
  int top = 0;
  int columns = 0;
  int rows = 0;
  int dotColumns = 0;
  int dotRows = 0;
  friend bool operator==(const CellPlacement&, const CellPlacement&) = default;
};

// The largest picture of the given shape that fits, at most one dot per pixel across, centred.
// Cells are taken as twice as tall as wide unless the pixel size says otherwise. Empty when
// the terminal has no room at all.
CellPlacement FitCells(const TerminalSize& terminal, Aspect aspect);

struct Cell {
  std::uint8_t dots = 0;    // braille dot bits, 0 for a blank cell
  std::uint8_t colour = 0;  // palette index of the brightest pixel the cell covers
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The braille bit of the dot at (across 0-1, down 0-3) in a cell.
std::uint8_t BrailleBit(int across, int down);
// U+2800 + dots, as UTF-8.
std::string BrailleUtf8(std::uint8_t dots);

// The colour of the xterm 256-colour palette nearest to a grey (or to its brightness).
std::uint8_t NearestXtermGrey(Rgb8 colour);

// Source pixels [first, end) that one output pixel or dot stands for: each covers at least one,
// and together they cover every source pixel once, spread as evenly as whole pixels allow.
struct Span {
  int first;
  int end;
  friend bool operator==(const Span&, const Span&) = default;
};
std::vector<Span> SpreadSpans(int sourcePixels, int outputPixels);

// The default palette's luminance of every index.
const std::array<int, 256>& LuminanceTable();

class CellMapper {
 public:
  void Configure(const CellPlacement& placement);
  // One cell per column and row of the placement, row by row. A lit pixel always lights the
  // dot it falls in, so no dot vanishes by scaling.
  void Map(platform::FramePixels frame, std::vector<Cell>& cells) const;

 private:
  CellPlacement placement_;
  std::vector<Span> dotColumns_;  // source columns of each dot column
  std::vector<Span> dotRows_;     // source rows of each dot row
};

}  // namespace dotsphere::host
