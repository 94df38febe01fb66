#pragma once
// The picture as braille characters: each character cell holds 2x4 dots, so 320x200 pixels
// take 160x50 cells at full resolution; smaller terminals get a scaled 4:3 picture.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/palette.hpp"
#include "platform/host.hpp"

namespace dotsphere::host {

inline constexpr int CellDotsAcross = 2;
inline constexpr int CellDotsDown = 4;
inline constexpr int FullColumns = platform::ScreenWidth / CellDotsAcross;  // 160
inline constexpr int FullRows = platform::ScreenHeight / CellDotsDown;      // 50

// Where the picture stands in the terminal, in character cells.
struct CellPlacement {
  int left = 0;
  int top = 0;
  int columns = 0;
  int rows = 0;
  friend bool operator==(const CellPlacement&, const CellPlacement&) = default;
};

// Full resolution when the terminal has room; otherwise the largest 4:3 picture that fits
// (a cell being about twice as tall as wide). Centred.
CellPlacement FitCells(int terminalColumns, int terminalRows);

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

class CellMapper {
 public:
  void Configure(const CellPlacement& placement);
  // One cell per column and row of the placement, row by row. A lit pixel always lights the
  // dot it falls in, so no dot vanishes by scaling.
  void Map(platform::FramePixels frame, std::vector<Cell>& cells) const;

 private:
  struct Span {
    int first;
    int end;
  };
  CellPlacement placement_;
  std::vector<Span> dotColumns_;  // source columns of each dot column
  std::vector<Span> dotRows_;     // source rows of each dot row
};

}  // namespace dotsphere::host
