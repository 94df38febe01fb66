/*
 * Scales a palette-indexed frame to 0xAARRGGBB by enlarging each pixel a whole number of times and
 * then resampling linearly, so that blending happens only where an output pixel straddles two
 * source pixels. Configure turns a layout into one tap per output column and row, and Render
 * follows those taps, first across and then down. Configure must run before Render and again
 * whenever the layout changes.
 */
#include "host/sharp_scaler.hpp"

#include <algorithm>
#include <cstring>

#include "host/palette.hpp"

namespace dotsphere::host {

namespace {

constexpr std::uint32_t FullWeight = 256;

const std::array<std::uint32_t, 256>& ArgbPalette() {
  static const std::array<std::uint32_t, 256> palette = DefaultPaletteAs([](Rgb8 colour) {
    return 0xFF000000u | (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
  });
  return palette;
}

// Blends two 0xAARRGGBB colours, b weighted weightB/256; two channels per multiplication.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weightB) {
  // Each product sum is at most 255 * 256 = 0xFF00, so blue cannot carry into red, nor red out of
  // the word.
  if (a == b || weightB == 0) return a;
  const std::uint32_t weightA = FullWeight - weightB;
  const std::uint32_t redBlue = (((a & 0x00FF00FFu) * weightA + (b & 0x00FF00FFu) * weightB) >> 8) & 0x00FF00FFu;
  const std::uint32_t green = (((a & 0x0000FF00u) * weightA + (b & 0x0000FF00u) * weightB) >> 8) & 0x0000FF00u;
  return 0xFF000000u | redBlue | green;
}

}  // namespace

// With sizes 2 to 3 and factor 2, output pixel 1 has numerator 9 over 6: first is 1, the remainder
// 3 gives weight 128, and enlarged pixels 1 and 2 make an even blend of source pixels 0 and 1.
std::vector<ScaleTap> SharpScaleTaps(int sourceSize, int factor, int outputSize) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(outputSize, 0)));
  const long long enlarged = static_cast<long long>(sourceSize) * factor;
  for (int d = 0; d < outputSize; ++d) {
    // Centre of output pixel d in enlarged pixels, less half a pixel, as a fraction over 2n.
    const long long numerator = (2LL * d + 1) * enlarged - outputSize;
    const long long denominator = 2LL * outputSize;
    long long first = numerator >= 0 ? numerator / denominator : -1;
    long long remainder = numerator - first * denominator;
    // Before the first enlarged pixel's centre there is nothing to blend with, so the edge is
    // repeated.
    if (first < 0) {
      first = 0;
      remainder = 0;
    }
    // Rounding can reach 256, which Blend takes as wholly b.
    const auto weight = static_cast<std::uint16_t>((remainder * FullWeight + denominator / 2) / denominator);
    const long long second = weight == 0 ? first : std::min(first + 1, enlarged - 1);
    const auto a = static_cast<std::int16_t>(first / factor);
    const auto b = static_cast<std::int16_t>(second / factor);
    taps[d] = {a, b, static_cast<std::uint16_t>(a == b ? 0 : weight)};
  }
  return taps;
}

void SharpScaler::Configure(const WindowLayout& layout) {
  columns_ = SharpScaleTaps(platform::ScreenWidth, layout.factorX, layout.picture.width);
  rows_ = SharpScaleTaps(platform::ScreenHeight, layout.factorY, layout.picture.height);
  // Sized from the new columns_, so this comes last.
  widened_.assign(columns_.size() * platform::ScreenHeight, 0);
}

// The pitch counts pixels, not bytes.
void SharpScaler::Render(platform::FramePixels frame, std::uint32_t* out, int pitch) {
  const std::array<std::uint32_t, 256>& palette = ArgbPalette();
  const std::size_t width = columns_.size();
  for (int row = 0; row < platform::ScreenHeight; ++row) {
    const std::uint8_t* source = frame.data() + platform::RowOffset(row);
    std::uint32_t* widened = widened_.data() + row * width;
    for (std::size_t x = 0; x < width; ++x) {
      const ScaleTap& tap = columns_[x];
      widened[x] = Blend(palette[source[tap.a]], palette[source[tap.b]], tap.weightB);
    }
  }
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    const ScaleTap& tap = rows_[y];
    const std::uint32_t* upper = widened_.data() + tap.a * width;
    const std::uint32_t* lower = widened_.data() + tap.b * width;
    std::uint32_t* line = out + y * static_cast<std::size_t>(pitch);
    if (tap.weightB == 0) {
      std::memcpy(line, upper, width * sizeof *line);
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) line[x] = Blend(upper[x], lower[x], tap.weightB);
  }
}

}  // namespace dotsphere::host
