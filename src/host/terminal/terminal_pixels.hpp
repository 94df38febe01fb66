#pragma once
// The picture in real pixels for terminals that show images (sixel, kitty): where it stands,
// and the frame scaled to its size in palette indices.

#include <cstdint>
#include <string>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "host/terminal/terminal_cells.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// Taken when the terminal does not tell its pixel size.
inline constexpr int AssumedCellWidth = 10;
inline constexpr int AssumedCellHeight = 20;

// The picture's top left is `offsetX`, `offsetY` pixels into the cell at `column`, `row`
// (zero-based); an empty picture shows nothing.
struct PixelPlacement {
  int column = 0;
  int row = 0;
  int offsetX = 0;
  int offsetY = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelPlacement&, const PixelPlacement&) = default;
};

// The largest picture of the shape that fits above the last row (an image that reached it
// could scroll the screen), at most `maxWidth` pixels wide, centred.
PixelPlacement FitPixels(const TerminalSize& terminal, Aspect aspect, int maxWidth);

// The frame at width x height in palette indices, enlarged by repeating pixels spread evenly,
// reduced by keeping the brightest, so that no dot vanishes.
class PixelScaler {
 public:
  void Configure(int width, int height);
  void Scale(platform::FramePixels frame, std::vector<std::uint8_t>& out) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Span> columns_;
  std::vector<Span> rows_;
};

}  // namespace dotsphere::host
