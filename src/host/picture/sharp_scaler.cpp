/*
 * Scales a palette frame to 32-bit colour as if it were first enlarged by whole factors and then
 * resampled linearly, without ever building the enlarged picture. Configure must come first: it
 * works out, for each output column and row, the two source pixels to blend and their weight.
 * RenderArea applies the column taps to the rows it needs, then blends those rows by the row taps.
 * Reach uses the inverse tables to tell which output a changed part of the frame affects.
 */
#include "host/picture/sharp_scaler.hpp"

#include <algorithm>
#include <cstring>

#include "host/picture/palette.hpp"

namespace dotsphere::host {

namespace {

// Weights run from 0 to 256 inclusive, so the shift by 8 in Blend divides exactly by their sum.
constexpr std::uint32_t FullWeight = 256;

const std::array<std::uint32_t, 256>& ArgbPalette() {
  static const std::array<std::uint32_t, 256> palette = DefaultPaletteAs([](Rgb8 colour) {
    return 0xFF000000u | (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
  });
  return palette;
}

// Blends two 0xAARRGGBB colours, b weighted weightB/256; two channels per multiplication.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weightB) {
  if (a == b || weightB == 0) return a;
  const std::uint32_t weightA = FullWeight - weightB;
  // Red and blue lie 16 bits apart and the weights add up to 256, so neither product spills into
  // the other channel or out of 32 bits. Fractions are dropped: 0 and 255 with weight 64 give 63.
  const std::uint32_t redBlue = (((a & 0x00FF00FFu) * weightA + (b & 0x00FF00FFu) * weightB) >> 8) & 0x00FF00FFu;
  const std::uint32_t green = (((a & 0x0000FF00u) * weightA + (b & 0x0000FF00u) * weightB) >> 8) & 0x0000FF00u;
  return 0xFF000000u | redBlue | green;
}

}  // namespace

// Each tap names source pixels a and b, where b is a or a + 1. For 320 pixels, factor 2 and 800
// outputs, output 2 falls midway between enlarged pixels 1 and 2, giving a 0, b 1 and weight 128.
// Output 1 falls between enlarged pixels 0 and 1, both copies of source pixel 0, so its weight
// becomes 0 and the pixel stays crisp.
std::vector<ScaleTap> SharpScaleTaps(int sourceSize, int factor, int outputSize) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(outputSize, 0)));
  const long long enlarged = static_cast<long long>(sourceSize) * factor;
  for (int d = 0; d < outputSize; ++d) {
    // Centre of output pixel d in enlarged pixels, less half a pixel, as a fraction over 2n.
    const long long numerator = (2LL * d + 1) * enlarged - outputSize;
    const long long denominator = 2LL * outputSize;
    long long first = numerator >= 0 ? numerator / denominator : -1;
    long long remainder = numerator - first * denominator;
    // Before the centre of the first enlarged pixel there is nothing to blend with, so the edge
    // pixel is used alone.
    if (first < 0) {
      first = 0;
      remainder = 0;
    }
    const auto weight = static_cast<std::uint16_t>((remainder * FullWeight + denominator / 2) / denominator);
    // The far edge likewise repeats the last enlarged pixel.
    const long long second = weight == 0 ? first : std::min(first + 1, enlarged - 1);
    const auto a = static_cast<std::int16_t>(first / factor);
    const auto b = static_cast<std::int16_t>(second / factor);
    taps[d] = {a, b, static_cast<std::uint16_t>(a == b ? 0 : weight)};
  }
  return taps;
}

std::vector<SharpScaler::Span> SharpScaler::Spans(const std::vector<ScaleTap>& taps, int sourceSize) {
  std::vector<Span> spans(static_cast<std::size_t>(sourceSize), Span{0, 0});
  for (int d = 0; d < static_cast<int>(taps.size()); ++d) {
    // Both taps count, so neighbouring spans can overlap: in the 800-wide example output 2 belongs
    // to columns 0 and 1. A strong reduction can leave a source pixel with an empty span.
    for (const int source : {int{taps[d].a}, int{taps[d].b}}) {
      Span& span = spans[source];
      if (span.first == span.end) span.first = d;
      span.end = d + 1;
    }
  }
  return spans;
}

void SharpScaler::Configure(const WindowLayout& layout) {
  width_ = std::max(layout.picture.width, 0);
  height_ = std::max(layout.picture.height, 0);
  columns_ = SharpScaleTaps(platform::ScreenWidth, layout.factorX, width_);
  rows_ = SharpScaleTaps(platform::ScreenHeight, layout.factorY, height_);
  columnReach_ = Spans(columns_, platform::ScreenWidth);
  rowReach_ = Spans(rows_, platform::ScreenHeight);
  // Room for the whole picture's columns over all frame rows, so that the resize in RenderArea
  // need not allocate.
  widened_.reserve(columns_.size() * platform::ScreenHeight);
}

PixelRect SharpScaler::Reach(const PixelRect& source) const {
  // Taps never go backwards, so the reach of a range runs from its first reaching pixel's first
  // to its last reaching pixel's end.
  const auto reach = [](const std::vector<Span>& spans, int first, int end) {
    Span total{0, 0};
    for (int s = std::max(first, 0); s < std::min(end, static_cast<int>(spans.size())); ++s) {
      if (spans[s].first == spans[s].end) continue;
      if (total.first == total.end) total.first = spans[s].first;
      total.end = spans[s].end;
    }
    return total;
  };
  const Span across = reach(columnReach_, source.x, source.x + source.width);
  const Span down = reach(rowReach_, source.y, source.y + source.height);
  if (across.first == across.end || down.first == down.end) return {};
  return {across.first, down.first, across.end - across.first, down.end - down.first};
}

void SharpScaler::Render(platform::FramePixels frame, std::uint32_t* out, int pitch) {
  RenderArea(frame, {0, 0, width_, height_}, out, pitch);
}

// The area must lie within the configured picture. out receives the area's own top left corner,
// not the picture's, and pitch counts pixels. The buffer widened_ is overwritten by each call, so
// calls on one scaler must not overlap.
void SharpScaler::RenderArea(platform::FramePixels frame, const PixelRect& area, std::uint32_t* out, int pitch) {
  if (area.width <= 0 || area.height <= 0) return;
  const std::array<std::uint32_t, 256>& palette = ArgbPalette();
  const auto left = static_cast<std::size_t>(area.x);
  const int top = area.y;
  const int bottom = area.y + area.height;
  // The frame rows that the area's output rows blend, scaled across for the area's columns only,
  // into a buffer just large enough, which stays in the cache.
  const int firstRow = rows_[top].a;
  const int lastRow = rows_[bottom - 1].b;
  const auto span = static_cast<std::size_t>(area.width);
  widened_.resize(span * static_cast<std::size_t>(lastRow - firstRow + 1));
  for (int row = firstRow; row <= lastRow; ++row) {
    const std::uint8_t* source = frame.data() + platform::RowOffset(row);
    std::uint32_t* widened = widened_.data() + static_cast<std::size_t>(row - firstRow) * span;
    for (std::size_t x = 0; x < span; ++x) {
      const ScaleTap& tap = columns_[left + x];
      widened[x] = Blend(palette[source[tap.a]], palette[source[tap.b]], tap.weightB);
    }
  }
  for (int y = top; y < bottom; ++y) {
    const ScaleTap& tap = rows_[y];
    const std::uint32_t* upper = widened_.data() + static_cast<std::size_t>(tap.a - firstRow) * span;
    const std::uint32_t* lower = widened_.data() + static_cast<std::size_t>(tap.b - firstRow) * span;
    std::uint32_t* line = out + static_cast<std::size_t>(y - top) * static_cast<std::size_t>(pitch);
    // No blending down is needed here, and b may equal a, so the widened row is copied as it is.
    if (tap.weightB == 0) {
      std::memcpy(line, upper, span * sizeof *line);
      continue;
    }
    for (std::size_t x = 0; x < span; ++x) line[x] = Blend(upper[x], lower[x], tap.weightB);
  }
}

}  // namespace dotsphere::host
