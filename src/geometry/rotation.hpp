#pragma once
// Planar rotations of integer points by angles in degrees, truncated after each rotation.

#include <cstdint>

#include "numeric/integer.hpp"
#include "numeric/real6.hpp"

namespace dotsphere {

void RotatePair(std::int16_t u, std::int16_t v, std::int16_t& uOut, std::int16_t& vOut, Real6 angle);

// x-y plane by a1, then z-y by a2, then z-x by a3, each on the truncated results before.
void RotatePoint(std::int16_t x, std::int16_t y, std::int16_t z, std::int16_t& X, std::int16_t& Y, std::int16_t& Z,
                 Real6 a1, Real6 a2, Real6 a3);

// The radian angle as it is stored: its rounding to 40 bits decides many truncations.
inline Real6 RadianAngle(Real6 degrees) { return Real6{degrees * PiOver180}; }

// The rotation itself, asking `trig` for the sine or cosine of the angle at every product.
template <typename Trig>
void RotateBy(std::int16_t u, std::int16_t v, std::int16_t& uOut, std::int16_t& vOut, const Trig& trig) {
  uOut = TruncToInt16(Extended(u) * trig.Cos() - Extended(v) * trig.Sin());
  vOut = TruncToInt16(Extended(u) * trig.Sin() + Extended(v) * trig.Cos());
}

}  // namespace dotsphere
