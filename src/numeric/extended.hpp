#pragma once
// Extended precision: 64-bit significand, every operation rounded to nearest, ties to even.
// This back end is the x87 80-bit long double; it is the only one that reproduces the
// original co-processor bit for bit without emulation.

#include <cfloat>
#include <cmath>
#include <cstdint>

#if LDBL_MANT_DIG != 64
#error "dotsphere needs a long double with a 64-bit significand (x86 80-bit extended precision); this compiler's long double is different."
#endif

namespace dotsphere {

using Extended = long double;

// pi/180 as the nearest extended value: biased exponent 3FF9h, significand 8EFA351294E9C8AEh.
inline constexpr Extended PiOver180 = 0x8EFA351294E9C8AEp-69L;

inline Extended Sin(Extended x) { return sinl(x); }
inline Extended Cos(Extended x) { return cosl(x); }

// |value| = significand * 2^(exponent - 63) with the top bit of significand set;
// significand is 0 for zero and for magnitudes too small to matter (denormals).
struct DecomposedExtended {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

DecomposedExtended Decompose(Extended value);

// True when the arithmetic really carries 64 significant bits and rounds to nearest,
// ties to even; a wrong precision-control setting of the co-processor fails it.
bool ExtendedArithmeticWorks();

}  // namespace dotsphere
