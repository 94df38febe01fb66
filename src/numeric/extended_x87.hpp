#pragma once
// The x87 back end: the 80-bit long double is the co-processor's own format. Its precision is
// per thread, and Windows starts every thread but the first at 53 bits: the picture is computed
// on the thread whose setting the start-up check has seen, and on no other.

#include <cfloat>
#include <cstring>

#include "numeric/decomposed_extended.hpp"

#if LDBL_MANT_DIG != 64
#error "the x87 back end needs a long double with a 64-bit significand; configure with -DDOTSPHERE_BACKEND=soft"
#endif

namespace dotsphere {

using Extended = long double;

inline DecomposedExtended Decompose(const Extended& value) {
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

}  // namespace dotsphere
