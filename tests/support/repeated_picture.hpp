#pragma once
// A frame as an enlarged GIF or APNG must show it: each output pixel the frame pixel under its
// centre, within the picture's place, and black (index 0) around it.

#include <cstdint>
#include <vector>

#include "platform/platform.hpp"

namespace dotsphere::testing_support {

struct PicturePlace {
  int x, y, width, height;
};

inline std::vector<std::uint8_t> RepeatedPicture(const std::vector<std::uint8_t>& frame, int width, int height,
                                                 PicturePlace place) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < place.height; ++y) {
    const int row = (2 * y + 1) * platform::ScreenHeight / (2 * place.height);
    for (int x = 0; x < place.width; ++x) {
      const int column = (2 * x + 1) * platform::ScreenWidth / (2 * place.width);
      out[static_cast<std::size_t>(place.y + y) * width + place.x + x] =
          frame[static_cast<std::size_t>(row) * platform::ScreenWidth + column];
    }
  }
  return out;
}

}  // namespace dotsphere::testing_support
