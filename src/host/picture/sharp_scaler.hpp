#pragma once
// Turns the 320x200 palette-indexed frame into the window's picture: enlarged by whole factors
// with nearest-neighbour, then the remainder with linear filtering, done on the CPU so that a
// machine without a graphics card (or a virtual X server) stays far from busy.

#include <array>
#include <cstdint>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// One output coordinate: blends source a and b, b weighted weightB/256.
struct ScaleTap {
  std::int16_t a;
  std::int16_t b;
  std::uint16_t weightB;
  friend bool operator==(const ScaleTap&, const ScaleTap&) = default;
};

// The taps for `outputSize` pixels from `sourceSize` pixels enlarged by the whole `factor`.
std::vector<ScaleTap> SharpScaleTaps(int sourceSize, int factor, int outputSize);

class SharpScaler {
 public:
  void Configure(const WindowLayout& layout);

  // Writes the picture (layout.picture.width x height pixels, 0xAARRGGBB through the default
  // palette) into `out`, whose rows are `pitch` pixels apart.
  void Render(platform::FramePixels frame, std::uint32_t* out, int pitch);

  // Writes only `area` of the picture (picture coordinates), its top left pixel at out[0]; the
  // pixels are the same as Render's.
  void RenderArea(platform::FramePixels frame, const PixelRect& area, std::uint32_t* out, int pitch);

  // The part of the picture whose pixels depend on the frame pixels in `source` (columns and
  // rows of the frame); empty when none does.
  PixelRect Reach(const PixelRect& source) const;

 private:
  // For each frame column or row: the first and one past the last output pixel blending it.
  struct Span {
    int first;
    int end;
  };
  static std::vector<Span> Spans(const std::vector<ScaleTap>& taps, int sourceSize);

  int width_ = 0;
  int height_ = 0;
  std::vector<ScaleTap> columns_;
  std::vector<ScaleTap> rows_;
  std::vector<Span> columnReach_;
  std::vector<Span> rowReach_;
  std::vector<std::uint32_t> widened_;  // the rows an area needs, scaled across
};

}  // namespace dotsphere::host
