#include "geometry/rotation.hpp"

#include "numeric/integer.hpp"

namespace dotsphere {

void RotatePair(std::int16_t u, std::int16_t v, std::int16_t& uOut, std::int16_t& vOut,
                Real6 angle) {
  // The radian angle is a stored real: its rounding to 40 bits decides many truncations.
  const Real6 t{angle * PiOver180};
  // Each sine and cosine is evaluated afresh, as the original does; there is no table.
  uOut = TruncToInt16(Extended(u) * Cos(t) - Extended(v) * Sin(t));
  vOut = TruncToInt16(Extended(u) * Sin(t) + Extended(v) * Cos(t));
}

void RotatePoint(std::int16_t x, std::int16_t y, std::int16_t z, std::int16_t& X, std::int16_t& Y,
                 std::int16_t& Z, Real6 a1, Real6 a2, Real6 a3) {
  RotatePair(x, y, X, Y, a1);
  RotatePair(z, Y, Z, Y, a2);
  RotatePair(Z, X, Z, X, a3);
}

}  // namespace dotsphere
