#pragma once
// Which parts of the frame changed since the frame on screen: a frame erases and draws a few
// hundred dots, so only those places need scaling and sending again.

#include <array>
#include <cstdint>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// The frame is cut into tiles of this many pixels; a changed pixel marks its tile.
inline constexpr int ChangeTileWidth = 2;
inline constexpr int ChangeTileHeight = 1;

// Keeps a copy of the frame on screen and tells what the next one changes.
class DirtyTiles {
 public:
  platform::FramePixels Shown() const { return platform::FramePixels(shown_.data(), platform::ScreenBytes); }

  // `next` is shown in full from now on.
  void Reset(platform::FramePixels next);

  // `next` replaces the frame on screen. Returns rectangles of frame pixels (columns and rows)
  // that together cover every pixel that differs, and no tile without one; neighbouring
  // changed tiles share a rectangle, so that few are made.
  const std::vector<PixelRect>& Advance(platform::FramePixels next);

 private:
  std::array<std::uint8_t, platform::ScreenBytes> shown_{};
  std::vector<PixelRect> areas_;
  std::vector<std::size_t> open_;  // rectangles that end at the row of tiles above
  std::vector<std::size_t> stillOpen_;
};

}  // namespace dotsphere::host
