/*
 * Splits a picture into 2x2 blocks and writes four luma bytes and one byte each of blue and red
 * chroma per block. Convert fills runs of blocks in a single colour from one Sample, which Uniform
 * caches across runs and calls, and works through mixed blocks pixel by pixel. Both paths end in
 * Level, which applies the fixed-point weights, so they give the same bytes for the same colours.
 */
#include "host/picture/yuv_converter.hpp"

#include <cstring>

namespace dotsphere::host {

namespace {

constexpr double Kr = 0.2126;
constexpr double Kb = 0.0722;
constexpr double Kg = 1.0 - Kr - Kb;
constexpr int Shift = 16;
constexpr double One = 1 << Shift;

// Fixed-point weights for 8-bit full-range R, G, B, scaled to the limited ranges (219 luma
// levels, 224 chroma levels); rounded to the nearest 1/65536.
struct Weights {
  int r, g, b;
};
constexpr Weights Scaled(double r, double g, double b, double range) {
  // The cast cuts towards zero, so the half is added with the number's own sign; negative chroma
  // weights then round like positive ones.
  const auto round = [](double x) { return static_cast<int>(x < 0 ? x - 0.5 : x + 0.5); };
  return {round(r * range / 255.0 * One), round(g * range / 255.0 * One), round(b * range / 255.0 * One)};
}
constexpr Weights LumaWeights = Scaled(Kr, Kg, Kb, 219.0);
// Even after rounding, each set of chroma weights sums to zero, here -6596 - 22189 + 28785, so a
// grey gives exactly 128.
constexpr Weights BlueWeights = Scaled(-Kr / (2 * (1 - Kb)), -Kg / (2 * (1 - Kb)), 0.5, 224.0);
constexpr Weights RedWeights = Scaled(0.5, -Kg / (2 * (1 - Kr)), -Kb / (2 * (1 - Kr)), 224.0);

int Red(std::uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(std::uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(std::uint32_t c) { return static_cast<int>(c & 0xFF); }

// `scale` counts the colours summed in r, g and b (1 or 4).
std::uint8_t Level(const Weights& w, int r, int g, int b, int offset, int scale) {
  const long long sum =
      static_cast<long long>(w.r) * r + static_cast<long long>(w.g) * g + static_cast<long long>(w.b) * b;
  const long long divisor = static_cast<long long>(scale) << Shift;
  // Division truncates towards zero, so negative sums are rounded through their absolute value.
  // White luma: 56284 * 255 = 14352420, over 65536 rounds to 219, and the offset 16 makes 235.
  const long long rounded = sum >= 0 ? (sum + divisor / 2) / divisor : -((-sum + divisor / 2) / divisor);
  return static_cast<std::uint8_t>(offset + rounded);
}

}  // namespace

std::uint8_t Luma709(std::uint32_t argb) { return Level(LumaWeights, Red(argb), Green(argb), Blue(argb), 16, 1); }

YuvConverter::Sample YuvConverter::Uniform(std::uint32_t colour) {
  // A fresh last_ holds colour 0 with luma 0; without lastValid_ it would answer for colour 0,
  // whose luma is 16.
  if (!lastValid_ || last_.colour != colour) {
    last_ = {colour, Luma709(colour), Level(BlueWeights, Red(colour), Green(colour), Blue(colour), 128, 1),
             Level(RedWeights, Red(colour), Green(colour), Blue(colour), 128, 1)};
    lastValid_ = true;
  }
  return last_;
}

void YuvConverter::Convert(const std::uint32_t* argb, int pitch, int width, int height, const YuvPlanes& out) {
  for (int y = 0; y < height; y += 2) {
    const std::uint32_t* upper = argb + static_cast<std::ptrdiff_t>(y) * pitch;
    const std::uint32_t* lower = upper + pitch;
    std::uint8_t* lumaUpper = out.y + static_cast<std::ptrdiff_t>(y) * out.yPitch;
    std::uint8_t* lumaLower = lumaUpper + out.yPitch;
    std::uint8_t* blue = out.u + static_cast<std::ptrdiff_t>(y / 2) * out.uPitch;
    std::uint8_t* red = out.v + static_cast<std::ptrdiff_t>(y / 2) * out.vPitch;
    // Reads one column to the right and one row below, hence the even width and height.
    const auto uniform = [&](int x, std::uint32_t colour) {
      return upper[x] == colour && upper[x + 1] == colour && lower[x] == colour && lower[x + 1] == colour;
    };
    for (int x = 0; x < width;) {
      const std::uint32_t a = upper[x];
      if (uniform(x, a)) {
        // A run of blocks of one colour, as nearly all of these pictures is: filled at once.
        int end = x + 2;
        while (end < width && uniform(end, a)) end += 2;
        const Sample sample = Uniform(a);
        const auto count = static_cast<std::size_t>(end - x);
        std::memset(lumaUpper + x, sample.y, count);
        std::memset(lumaLower + x, sample.y, count);
        std::memset(blue + x / 2, sample.u, count / 2);
        std::memset(red + x / 2, sample.v, count / 2);
        x = end;
        continue;
      }
      const std::uint32_t b = upper[x + 1], c = lower[x], d = lower[x + 1];
      lumaUpper[x] = Luma709(a);
      lumaUpper[x + 1] = Luma709(b);
      lumaLower[x] = Luma709(c);
      lumaLower[x + 1] = Luma709(d);
      const int r = Red(a) + Red(b) + Red(c) + Red(d);
      const int g = Green(a) + Green(b) + Green(c) + Green(d);
      const int bl = Blue(a) + Blue(b) + Blue(c) + Blue(d);
      // Level divides the sums of four by 4 * 65536, so the mean is rounded only once. Two pixels
      // of 0x0000FF and two black ones: 28785 * 510 / 262144 rounds to 56, giving 184.
      blue[x / 2] = Level(BlueWeights, r, g, bl, 128, 4);
      red[x / 2] = Level(RedWeights, r, g, bl, 128, 4);
      x += 2;
    }
  }
}

}  // namespace dotsphere::host
