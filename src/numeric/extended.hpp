#pragma once
// Extended precision: 64-bit significand, every operation rounded once to nearest, ties to
// even, as the x87 co-processor does. Three back ends provide the one type `Extended`, chosen at
// build time: the x87 80-bit long double itself, the same format computed with integers (soft)
// for hosts without it, and GNU MPFR, the independent check the tests compare both against.

#include <cstdint>

#include "numeric/decomposed_extended.hpp"

#if defined(DOTSPHERE_EXTENDED_MPFR)
#include "numeric/extended_mpfr.hpp"
#elif defined(DOTSPHERE_EXTENDED_SOFT)
#include "numeric/extended_soft.hpp"
#else
#include "numeric/extended_x87.hpp"
#endif

namespace dotsphere {

// pi/180 as the nearest extended value: biased exponent 3FF9h, significand 8EFA351294E9C8AEh.
extern const Extended PiOver180;

// Evaluated afresh on every call, as the original does: never merged or cached.
Extended Sin(const Extended& x);
Extended Cos(const Extended& x);

// Inline in the x87 and soft back ends' headers, where the sine's reduction needs it cheap.
DecomposedExtended Decompose(const Extended& value);
// The inverse of Decompose, for exact constants.
Extended ComposeExtended(bool negative, int exponent, std::uint64_t significand);

// x * x rounded as every product is, and what that rounding left out, exactly: square + error
// is x * x, and error is +0 when the square is exact. The cosine needs the square to twice the
// precision. The soft back end takes both from its one wide product, the x87 one splits x in
// halves whose products are exact (Dekker's); MPFR's sine and cosine are its own and need none.
struct SquareAndError {
  Extended square;
  Extended error;
};
SquareAndError ExactSquare(const Extended& x);

// A quiet NaN: what a sine gives for an angle it cannot reduce.
Extended NotANumber();

// True when the arithmetic really carries 64 significant bits and rounds to nearest, ties
// to even (a wrong precision setting of the co-processor, or of MPFR, fails it).
bool ExtendedArithmeticWorks();

// The name of the back end, for --version and the benchmarks.
const char* ExtendedBackendName();

}  // namespace dotsphere
