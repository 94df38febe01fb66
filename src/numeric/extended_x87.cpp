#include <cmath>
#include <limits>

#include "numeric/extended.hpp"
#include "numeric/sine_cosine.hpp"

namespace dotsphere {

const Extended PiOver180 = 0x8EFA351294E9C8AEp-69L;

// The project's own, not the maths library's: faster, and the same on every system (mingw's
// sinl and cosl are the co-processor's fsin and fcos, which lose bits near quarter turns). Out
// of line, so that the compiler cannot merge a sine and a cosine into one evaluation.
Extended Sin(const Extended& x) { return SineOfExtended(x); }
Extended Cos(const Extended& x) { return CosineOfExtended(x); }

Extended ComposeExtended(bool negative, int exponent, std::uint64_t significand) {
  const Extended magnitude = std::ldexp(static_cast<Extended>(significand), exponent - 63);
  return negative ? -magnitude : magnitude;
}

SquareAndError ExactSquare(const Extended& x) {
  const Extended square = x * x;
  // 2^32 + 1 splits x into two halves of 32 bits, whose products need no rounding.
  const Extended c = 0x100000001p0L * x;
  const Extended high = c - (c - x);
  const Extended low = x - high;
  return {square, ((high * high - square) + 2 * high * low) + low * low};
}

Extended NotANumber() { return std::numeric_limits<Extended>::quiet_NaN(); }

bool ExtendedArithmeticWorks() {
  // volatile keeps the compiler from folding the sums at build time.
  volatile Extended one = 1.0L;
  volatile Extended lastBit = 0x1p-63L;
  volatile Extended halfLastBit = 0x1p-64L;
  const Extended withLastBit = one + lastBit;
  const Extended tieDown = one + halfLastBit;
  const Extended tieUp = withLastBit + halfLastBit;
  return withLastBit != one && tieDown == one && tieUp == one + 0x1p-62L;
}

const char* ExtendedBackendName() { return "x87"; }

}  // namespace dotsphere
