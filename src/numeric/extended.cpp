#include "numeric/extended.hpp"

#include <cstring>

namespace dotsphere {

DecomposedExtended Decompose(Extended value) {
  // x87 layout: 8 bytes significand with explicit integer bit, then sign and 15-bit exponent.
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, &value, sizeof significand);
  std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&value) + 8,
              sizeof signAndExponent);
  const int biased = signAndExponent & 0x7FFF;
  const bool negative = (signAndExponent & 0x8000) != 0;
  if (biased == 0) return {negative, -16383, 0};
  return {negative, biased - 16383, significand};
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

}  // namespace dotsphere
