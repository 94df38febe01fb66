/*
 * Holds the scene's shared state; ReloadSceneData resets just the three values that RunAnimation
 * does not set itself when it starts.
 */
#include "scene/scene_data.hpp"

namespace dotsphere {

Cloud ModelCloud{};
Cloud CurrentCloud{};
Cloud PreviousCloud{};

Real6 AngleXY;
Real6 AngleZY;
Real6 AngleZX;
std::int16_t Distance = InitialDistance;
std::int16_t DistanceStep = InitialDistanceStep;
Real6 PerspectiveScale{Extended(2)};
std::uint16_t FrameCount = 0;

void ReloadSceneData() {
  Distance = InitialDistance;
  DistanceStep = InitialDistanceStep;
  PerspectiveScale = Real6{Extended(2)};
}

}  // namespace dotsphere
