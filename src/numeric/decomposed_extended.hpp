#pragma once

#include <cstdint>

namespace dotsphere {

// |value| = significand * 2^(exponent - 63) with the top bit of significand set; significand
// is 0 for zero and for magnitudes below 2^-16382 (which never matter here).
struct DecomposedExtended {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

}  // namespace dotsphere
