#include "geometry/projection.hpp"

#include "numeric/integer.hpp"

namespace dotsphere {

void ShadePoint(CloudPoint& p) {
  p.colour = static_cast<std::uint8_t>(CheckedAdd(static_cast<std::int16_t>(p.z / 11), 24, "ShadePoint"));
  p.size = static_cast<std::uint8_t>(CheckedAdd(static_cast<std::int16_t>(p.z / 53), 2, "ShadePoint"));
}

void DepthCut(CloudPoint& p) { p.hidden = p.z > Distance ? 1 : 0; }

void ProjectPoint(CloudPoint& p) {
  Real6 s{PerspectiveScale * (Extended(p.z) / 200 + 1)};
  const std::int16_t d = CheckedSub(p.z, Distance, "ProjectPoint");
  if (d < 1000) s = Real6{s / (1 - Extended(d) / 1000)};
  p.x = TruncToInt16(Extended(p.x) * s);
  p.y = TruncToInt16(Extended(p.y) * s);
  p.z = TruncToInt16(Extended(p.z) * s);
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
