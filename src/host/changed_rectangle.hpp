#pragma once
// What changed between two frames, so that an animation stores only that part.

#include <cstdint>
#include <vector>

#include "platform/host.hpp"

namespace dotsphere::host {

struct ChangedRectangle {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ChangedRectangle&, const ChangedRectangle&) = default;
};

// The smallest rectangle holding every pixel that differs; one pixel when none does, since an
// animation frame cannot be empty. The whole picture when `before` is empty.
ChangedRectangle Changes(const std::vector<std::uint8_t>& before, platform::FramePixels now);

}  // namespace dotsphere::host
