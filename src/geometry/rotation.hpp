#pragma once
// Planar rotations of integer points by angles in degrees, truncated after each rotation.

#include <cstdint>

#include "numeric/real6.hpp"

namespace dotsphere {

void RotatePair(std::int16_t u, std::int16_t v, std::int16_t& uOut, std::int16_t& vOut,
                Real6 angle);

// x-y plane by a1, then z-y by a2, then z-x by a3, each on the truncated results before.
void RotatePoint(std::int16_t x, std::int16_t y, std::int16_t z, std::int16_t& X, std::int16_t& Y,
                 std::int16_t& Z, Real6 a1, Real6 a2, Real6 a3);

}  // namespace dotsphere
