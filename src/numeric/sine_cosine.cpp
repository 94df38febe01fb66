#include "numeric/sine_cosine.hpp"

#include <cmath>
#include <limits>

namespace dotsphere {

namespace {

// pi/2 in three parts: the first two of 48 bits, so that k times either is exact for every k
// below 2^16, and 64 bits more; 160 bits in all.
constexpr long double HalfPi1 = 0xC90FDAA22168p-47L;
constexpr long double HalfPi2 = 0xC234C4C6628Bp-95L;
constexpr long double HalfPi3 = 0x80DC1CD129024E09p-159L;
constexpr long double TwoOverPi = 0x1.45F306DC9C883p-1L;  // only picks the nearest quarter turn
constexpr long double LargestQuarterTurns = 65535.0L;

// Taylor coefficients up to r^21 and r^20: for |r| <= pi/4 the next terms are below 2^-76 of the
// result. GCC folds the quotients at build time, correctly rounded.
constexpr long double S1 = -1.0L / 6.0L;
constexpr long double S2 = 1.0L / 120.0L;
constexpr long double S3 = -1.0L / 5040.0L;
constexpr long double S4 = 1.0L / 362880.0L;
constexpr long double S5 = -1.0L / 39916800.0L;
constexpr long double S6 = 1.0L / 6227020800.0L;
constexpr long double S7 = -1.0L / 1307674368000.0L;
constexpr long double S8 = 1.0L / 355687428096000.0L;
constexpr long double S9 = -1.0L / 121645100408832000.0L;
constexpr long double S10 = 1.0L / 51090942171709440000.0L;
constexpr long double C2 = 1.0L / 24.0L;
constexpr long double C3 = -1.0L / 720.0L;
constexpr long double C4 = 1.0L / 40320.0L;
constexpr long double C5 = -1.0L / 3628800.0L;
constexpr long double C6 = 1.0L / 479001600.0L;
constexpr long double C7 = -1.0L / 87178291200.0L;
constexpr long double C8 = 1.0L / 20922789888000.0L;
constexpr long double C9 = -1.0L / 6402373705728000.0L;
constexpr long double C10 = 1.0L / 2432902008176640000.0L;

// x = k pi/2 + hi + lo with |hi + lo| <= about pi/4, hi + lo good to 2^-140 absolute.
struct Reduced {
  long double hi;
  long double lo;
  unsigned quadrant;  // k mod 4
};

// |x| below LargestQuarterTurns quarter turns.
Reduced Reduce(long double x) {
  const long double k = std::floor(x * TwoOverPi + 0.5L);
  if (k == 0.0L) return {x, 0.0L, 0};
  // x and k*HalfPi1 are within a factor of two of each other, so their difference is exact.
  const long double a = x - k * HalfPi1;
  const long double b = -(k * HalfPi2);
  // a + b exactly as sum + error, then the last part of pi/2.
  const long double sum = a + b;
  const long double bPart = sum - a;
  const long double error = (a - (sum - bPart)) + (b - bPart);
  const long double rest = error - k * HalfPi3;
  const long double hi = sum + rest;
  const long double lo = rest - (hi - sum);
  return {hi, lo, static_cast<unsigned>(static_cast<long>(k) & 3)};
}

long double SinOfReduced(long double hi, long double lo) {
  const long double z = hi * hi;
  const long double p =
      z * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * (S6 + z * (S7 + z * (S8 + z * (S9 + z * S10)))))))));
  // sin(hi + lo) = sin(hi) + lo cos(hi), with cos(hi) to the order that lo's size needs.
  return hi + (hi * p + lo * (1.0L - 0.5L * z));
}

long double CosOfReduced(long double hi, long double lo) {
  const long double z = hi * hi;
  // hi * hi exactly as z + zError (Dekker's product): 1 - z/2 carries most of the result.
  const long double split = 0x1p32L + 1.0L;
  const long double c = split * hi;
  const long double high = c - (c - hi);
  const long double low = hi - high;
  const long double zError = ((high * high - z) + 2.0L * high * low) + low * low;
  const long double q =
      z * z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * (C6 + z * (C7 + z * (C8 + z * (C9 + z * C10))))))));
  const long double halfZ = 0.5L * z;
  const long double w = 1.0L - halfZ;
  // cos(hi + lo) = cos(hi) - lo sin(hi); what the rounding of w lost is added back.
  return w + (((1.0L - w) - halfZ) + (q - (0.5L * zError + hi * lo)));
}

bool InDomain(long double magnitude) { return magnitude < LargestQuarterTurns * HalfPi1; }

}  // namespace

long double SineOfExtended(long double x) {
  const long double magnitude = std::fabs(x);
  if (!InDomain(magnitude)) return std::numeric_limits<long double>::quiet_NaN();
  const Reduced r = Reduce(magnitude);
  long double result = 0.0L;
  switch (r.quadrant) {
    case 0:
      result = SinOfReduced(r.hi, r.lo);
      break;
    case 1:
      result = CosOfReduced(r.hi, r.lo);
      break;
    case 2:
      result = -SinOfReduced(r.hi, r.lo);
      break;
    default:
      result = -CosOfReduced(r.hi, r.lo);
      break;
  }
  return std::signbit(x) ? -result : result;
}

long double CosineOfExtended(long double x) {
  const long double magnitude = std::fabs(x);
  if (!InDomain(magnitude)) return std::numeric_limits<long double>::quiet_NaN();
  const Reduced r = Reduce(magnitude);
  switch (r.quadrant) {
    case 0:
      return CosOfReduced(r.hi, r.lo);
    case 1:
      return -SinOfReduced(r.hi, r.lo);
    case 2:
      return -CosOfReduced(r.hi, r.lo);
    default:
      return SinOfReduced(r.hi, r.lo);
  }
}

}  // namespace dotsphere
