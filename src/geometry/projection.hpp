#pragma once
// Depth shading, the depth cut, perspective projection and the screen clip, applied in this
// order to each rotated point.

#include "scene/scene_data.hpp"

namespace dotsphere {

void ShadePoint(CloudPoint& p);
void DepthCut(CloudPoint& p);
void ProjectPoint(CloudPoint& p);
void ClipPoint(CloudPoint& p);

// The stored perspective factor for depth z at the current Distance (ProjectPoint's first
// steps), and one coordinate scaled by it.
Real6 PerspectiveFactor(std::int16_t z);
std::int16_t ScaleCoordinate(std::int16_t coordinate, Real6 factor);

}  // namespace dotsphere
