#include "geometry/projection.hpp"

#include "numeric/integer.hpp"

namespace dotsphere {

void ShadePoint(CloudPoint& p) {
  p.colour = static_cast<std::uint8_t>(CheckedAdd(static_cast<std::int16_t>(p.z / 11), 24, "ShadePoint"));
  p.size = static_cast<std::uint8_t>(CheckedAdd(static_cast<std::int16_t>(p.z / 53), 2, "ShadePoint"));
}

void DepthCut(CloudPoint& p) { p.hidden = p.z > Distance ? 1 : 0; }

Real6 PerspectiveFactor(std::int16_t z) {
  Real6 s{PerspectiveScale * (Extended(z) / 200 + 1)};
  const std::int16_t d = CheckedSub(z, Distance, "ProjectPoint");
  if (d < 1000) s = Real6{s / (1 - Extended(d) / 1000)};
  return s;
}

// The product is truncated straight from extended precision, never stored as a Real6.
std::int16_t ScaleCoordinate(std::int16_t coordinate, Real6 factor) {
  return TruncToInt16(Extended(coordinate) * factor);
}

void ProjectPoint(CloudPoint& p) {
  const Real6 s = PerspectiveFactor(p.z);
  p.x = ScaleCoordinate(p.x, s);
  p.y = ScaleCoordinate(p.y, s);
  p.z = ScaleCoordinate(p.z, s);
}

void ClipPoint(CloudPoint& p) {
  // Short-circuit, left to right: a column already off the area leaves the row unchecked.
  const std::int16_t column = CheckedAdd(p.x, 160, "ClipPoint");
  if (column < 0 || column >= 319) {
    p.hidden = 1;
    return;
  }
  const std::int16_t row = CheckedAdd(p.y, 100, "ClipPoint");
  if (row < 0 || row >= 199) p.hidden = 1;
}

}  // namespace dotsphere
