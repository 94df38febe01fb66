#pragma once
// What a lossy recording is held against: the frame as the window shows it at the recording's
// size, and the peak signal-to-noise ratio of the decoded picture against that.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "window_picture.hpp"

namespace dotsphere::testing_support {

// The frame (palette indices) as the window would show it in a window of that size: sharply
// scaled, black around it, as packed RGB.
inline std::vector<std::uint8_t> SharpUpscale(const std::vector<std::uint8_t>& frame, int width, int height) {
  const host::WindowLayout layout = host::LayoutPicture(width, height, host::Aspect::Original);
  host::SharpScaler scaler;
  scaler.Configure(layout);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t pixel : WindowPicture(frame, width, height, layout, scaler))
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                           static_cast<std::uint8_t>(pixel)});
  return rgb;
}

// The sum of the squared differences of two pictures' 8-bit samples.
inline double SquaredError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double squared = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    squared += d * d;
  }
  return squared;
}

// The PSNR of `samples` 8-bit samples whose squared differences add up to `squared`; infinite
// where none differ.
inline double Psnr(double squared, std::size_t samples) {
  if (squared == 0.0) return INFINITY;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(samples) / squared);
}

}  // namespace dotsphere::testing_support
