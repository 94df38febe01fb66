#pragma once
// Extended precision: 64-bit significand, every operation rounded once to nearest, ties to
// even, as the x87 co-processor does. Two back ends provide the one type `Extended`, chosen at
// build time: the x87 80-bit long double itself, and GNU MPFR for every other host.

#include <cstdint>

#if defined(DOTSPHERE_EXTENDED_MPFR)
#include "numeric/extended_mpfr.hpp"
#else
#include "numeric/extended_x87.hpp"
#endif

namespace dotsphere {

// pi/180 as the nearest extended value: biased exponent 3FF9h, significand 8EFA351294E9C8AEh.
extern const Extended PiOver180;

// Evaluated afresh on every call, as the original does: never merged or cached.
Extended Sin(const Extended& x);
Extended Cos(const Extended& x);

// |value| = significand * 2^(exponent - 63) with the top bit of significand set;
// significand is 0 for zero and for magnitudes below 2^-16382 (which never matter here).
struct DecomposedExtended {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

DecomposedExtended Decompose(const Extended& value);
// The inverse of Decompose, for exact constants.
Extended ComposeExtended(bool negative, int exponent, std::uint64_t significand);

// True when the arithmetic really carries 64 significant bits and rounds to nearest, ties
// to even (a wrong precision setting of the co-processor, or of MPFR, fails it).
bool ExtendedArithmeticWorks();

// The name of the back end, for --version and the benchmarks.
const char* ExtendedBackendName();

}  // namespace dotsphere
