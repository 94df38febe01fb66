#pragma once
// Writing one dot of one, two or four pixels straight into the frame buffer.

#include "scene/scene_data.hpp"

namespace dotsphere {

// p is a copy: erasing (draw false) blackens the copy, never the caller's point.
void PlotDot(CloudPoint p, bool draw);

}  // namespace dotsphere
