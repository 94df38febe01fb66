#include "numeric/sine_cosine.hpp"

namespace dotsphere {

namespace {

Extended Constant(bool negative, int exponent, std::uint64_t significand) {
  return ComposeExtended(negative, exponent, significand);
}

// pi/2 in three parts: the first two of 48 bits, so that k times either is exact for every k
// below 2^16, and 64 bits more; 160 bits in all.
const Extended HalfPi1 = Constant(false, 0, 0xC90FDAA221680000ull);
const Extended HalfPi2 = Constant(false, -48, 0xC234C4C6628B0000ull);
const Extended HalfPi3 = Constant(false, -96, 0x80DC1CD129024E09ull);
const Extended TwoOverPi = Constant(false, -1, 0xA2F9836E4E441800ull);  // only picks the nearest quarter turn
// 65535 quarter turns of HalfPi1, exactly.
const Extended LargestReduced = Constant(false, 16, 0xC90F119246C5DE98ull);

// Taylor coefficients up to r^21 and r^20, each the nearest extended value of 1/n! with its
// sign: for |r| <= pi/4 the next terms are below 2^-76 of the result.
const Extended S1 = Constant(true, -3, 0xAAAAAAAAAAAAAAABull);
const Extended S2 = Constant(false, -7, 0x8888888888888889ull);
const Extended S3 = Constant(true, -13, 0xD00D00D00D00D00Dull);
const Extended S4 = Constant(false, -19, 0xB8EF1D2AB6399C7Dull);
const Extended S5 = Constant(true, -26, 0xD7322B3FAA271C7Full);
const Extended S6 = Constant(false, -33, 0xB092309D43684BE5ull);
const Extended S7 = Constant(true, -41, 0xD73F9F399DC0F88Full);
const Extended S8 = Constant(false, -49, 0xCA963B81856A5359ull);
const Extended S9 = Constant(true, -57, 0x97A4DA340A0AB926ull);
const Extended S10 = Constant(false, -66, 0xB8DC77B6E7AB8C5Full);
const Extended C2 = Constant(false, -5, 0xAAAAAAAAAAAAAAABull);
const Extended C3 = Constant(true, -10, 0xB60B60B60B60B60Bull);
const Extended C4 = Constant(false, -16, 0xD00D00D00D00D00Dull);
const Extended C5 = Constant(true, -22, 0x93F27DBBC4FAE397ull);
const Extended C6 = Constant(false, -29, 0x8F76C77FC6C4BDAAull);
const Extended C7 = Constant(true, -37, 0xC9CBA54603E4E906ull);
const Extended C8 = Constant(false, -45, 0xD73F9F399DC0F88Full);
const Extended C9 = Constant(true, -53, 0xB413C31DCBECBBDEull);
const Extended C10 = Constant(false, -62, 0xF2A15D201011283Dull);
const Extended One = 1;
const Extended OneHalf = Constant(false, -1, 0x8000000000000000ull);

// x = k pi/2 + hi + lo with |hi + lo| <= about pi/4, hi + lo good to 2^-140 absolute.
struct Reduced {
  Extended hi;
  Extended lo;
  unsigned quadrant;  // k mod 4
};

// The whole part of a y in [0, 2^16), straight from its bits: no change of the co-processor's
// rounding mode, which costs more than the rest of the reduction.
unsigned WholePart(const Extended& y) {
  const DecomposedExtended parts = Decompose(y);
  if (parts.significand == 0 || parts.exponent < 0) return 0;
  return static_cast<unsigned>(parts.significand >> (63 - parts.exponent));
}

// 0 <= x < LargestReduced.
Reduced Reduce(const Extended& x) {
  const unsigned quarterTurns = WholePart(x * TwoOverPi + OneHalf);
  if (quarterTurns == 0) return {x, Extended(), 0};
  const Extended k = static_cast<int>(quarterTurns);
  // x and k*HalfPi1 are within a factor of two of each other, so their difference is exact.
  const Extended a = x - k * HalfPi1;
  const Extended b = -(k * HalfPi2);
  // a + b exactly as sum + error, then the last part of pi/2.
  const Extended sum = a + b;
  const Extended bPart = sum - a;
  const Extended error = (a - (sum - bPart)) + (b - bPart);
  const Extended rest = error - k * HalfPi3;
  const Extended hi = sum + rest;
  const Extended lo = rest - (hi - sum);
  return {hi, lo, quarterTurns & 3};
}

Extended SinOfReduced(const Extended& hi, const Extended& lo) {
  const Extended z = hi * hi;
  const Extended p =
      z * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * (S6 + z * (S7 + z * (S8 + z * (S9 + z * S10)))))))));
  // sin(hi + lo) = sin(hi) + lo cos(hi), with cos(hi) to the order that lo's size needs.
  return hi + (hi * p + lo * (One - OneHalf * z));
}

Extended CosOfReduced(const Extended& hi, const Extended& lo) {
  // hi * hi exactly as z + zError: 1 - z/2 carries most of the result.
  const auto [z, zError] = ExactSquare(hi);
  const Extended q =
      z * z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * (C6 + z * (C7 + z * (C8 + z * (C9 + z * C10))))))));
  const Extended halfZ = OneHalf * z;
  const Extended w = One - halfZ;
  // cos(hi + lo) = cos(hi) - lo sin(hi); what the rounding of w lost is added back.
  return w + (((One - w) - halfZ) + (q - (OneHalf * zError + hi * lo)));
}

// false for a NaN as well.
bool InDomain(const Extended& magnitude) { return magnitude < LargestReduced; }

}  // namespace

Extended SineOfExtended(const Extended& x) {
  const bool negative = Decompose(x).negative;
  const Extended magnitude = negative ? -x : x;
  if (!InDomain(magnitude)) return NotANumber();
  const Reduced r = Reduce(magnitude);
  Extended result;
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
  return negative ? -result : result;
}

Extended CosineOfExtended(const Extended& x) {
  const Extended magnitude = Decompose(x).negative ? -x : x;
  if (!InDomain(magnitude)) return NotANumber();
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
