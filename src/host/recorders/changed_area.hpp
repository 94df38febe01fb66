#pragma once
// What changed between two frames, so that an animation stores only that part.

#include <cstdint>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// The smallest rectangle holding every pixel that differs; one pixel when none does, since an
// animation frame cannot be empty. The whole picture when `before` is empty.
PixelRect ChangedArea(const std::vector<std::uint8_t>& before, platform::FramePixels now);

}  // namespace dotsphere::host
