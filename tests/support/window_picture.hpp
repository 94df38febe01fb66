#pragma once
// What a window shows of one frame: the picture where the window lays it out, scaled as the window
// scales it, black around it, one 0xRRGGBB value a pixel, rows top to bottom.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::testing_support {

inline std::vector<std::uint32_t> WindowPicture(const std::vector<std::uint8_t>& frame, int width, int height,
                                                const host::WindowLayout& layout, host::SharpScaler& scaler) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(layout.picture.width) * layout.picture.height);
  scaler.Render(platform::FramePixels(frame.data(), platform::ScreenBytes), picture.data(), layout.picture.width);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < layout.picture.height; ++y)
    for (int x = 0; x < layout.picture.width; ++x)
      window[static_cast<std::size_t>(layout.picture.y + y) * width + layout.picture.x + x] =
          picture[static_cast<std::size_t>(y) * layout.picture.width + x] & 0xFFFFFF;
  return window;
}

}  // namespace dotsphere::testing_support
