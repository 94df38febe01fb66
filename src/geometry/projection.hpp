#pragma once
// Depth shading, the depth cut, perspective projection and the screen clip, applied in this
// order to each rotated point.

#include "scene/scene_data.hpp"

namespace dotsphere {

void ShadePoint(CloudPoint& p);
void DepthCut(CloudPoint& p);
void ProjectPoint(CloudPoint& p);
void ClipPoint(CloudPoint& p);

}  // namespace dotsphere
