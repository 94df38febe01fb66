#pragma once
// Everything the animation remembers, as module-level storage that lives for the whole run.

#include <array>
#include <cstdint>

#include "numeric/real6.hpp"

namespace dotsphere {

struct CloudPoint {
  std::int16_t x;  // after projection: offset from column 160, +x to the right
  std::int16_t y;  // after projection: offset from row 100, +y downwards
  std::int16_t z;  // depth: larger is nearer the viewer
  std::uint8_t colour;
  std::uint8_t size;    // 1: one pixel, 2: two side by side, 3: 2x2; other values draw nothing
  std::uint8_t hidden;  // 0: drawn, 1: not drawn

  friend bool operator==(const CloudPoint&, const CloudPoint&) = default;
};

inline constexpr int PointCount = 201;

using Cloud = std::array<CloudPoint, PointCount>;

extern Cloud ModelCloud;
extern Cloud CurrentCloud;
extern Cloud PreviousCloud;

extern Real6 AngleXY;
extern Real6 AngleZY;
extern Real6 AngleZX;
extern std::int16_t Distance;
extern std::int16_t DistanceStep;
extern Real6 PerspectiveScale;
extern std::uint16_t FrameCount;

// Distance, DistanceStep and PerspectiveScale as they are at program load.
inline constexpr std::int16_t InitialDistance = 85;
inline constexpr std::int16_t InitialDistanceStep = 20;

inline void CopyCloud(const Cloud& source, Cloud& destination) { destination = source; }

// Distance, DistanceStep and PerspectiveScale back to their values at program load, for a run
// made again in the same process as if the program had been started anew.
void ReloadSceneData();

}  // namespace dotsphere
