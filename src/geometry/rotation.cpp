#include "geometry/rotation.hpp"

namespace dotsphere {

namespace {

// Every sine and cosine evaluated afresh, as the original does: there is no table.
struct FreshTrig {
  Real6 radians;
  Extended Sin() const { return dotsphere::Sin(radians); }
  Extended Cos() const { return dotsphere::Cos(radians); }
};

}  // namespace

void RotatePair(std::int16_t u, std::int16_t v, std::int16_t& uOut, std::int16_t& vOut, Real6 angle) {
  RotateBy(u, v, uOut, vOut, FreshTrig{RadianAngle(angle)});
}

void RotatePoint(std::int16_t x, std::int16_t y, std::int16_t z, std::int16_t& X, std::int16_t& Y, std::int16_t& Z,
                 Real6 a1, Real6 a2, Real6 a3) {
  RotatePair(x, y, X, Y, a1);
  RotatePair(z, Y, Z, Y, a2);
  RotatePair(Z, X, Z, X, a3);
}

}  // namespace dotsphere
