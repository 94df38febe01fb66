#include <cmath>
#include <cstring>

#include "numeric/extended.hpp"
#include "numeric/sine_cosine.hpp"

namespace dotsphere {

const Extended PiOver180 = 0x8EFA351294E9C8AEp-69L;

// Out of line, so that the compiler cannot merge a sine and a cosine into one evaluation.
#if defined(DOTSPHERE_OWN_SINE_COSINE)
Extended Sin(const Extended& x) { return SineOfExtended(x); }
Extended Cos(const Extended& x) { return CosineOfExtended(x); }
#else
Extended Sin(const Extended& x) { return sinl(x); }
Extended Cos(const Extended& x) { return cosl(x); }
#endif

DecomposedExtended Decompose(const Extended& value) {
  // x87 layout: 8 bytes significand with explicit integer bit, then sign and 15-bit exponent.
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, &value, sizeof significand);
  std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&value) + 8, sizeof signAndExponent);
  const int biased = signAndExponent & 0x7FFF;
  const bool negative = (signAndExponent & 0x8000) != 0;
  if (biased == 0) return {negative, -16383, 0};
  return {negative, biased - 16383, significand};
}

Extended ComposeExtended(bool negative, int exponent, std::uint64_t significand) {
  const Extended magnitude = std::ldexp(static_cast<Extended>(significand), exponent - 63);
  return negative ? -magnitude : magnitude;
}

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
