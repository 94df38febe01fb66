#include <cmath>
#include <cstring>

#include "numeric/extended.hpp"
#include "numeric/sine_cosine.hpp"

namespace dotsphere {

Extended::Extended(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  negative_ = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    exponent_ = NaNExponent;  // an infinity too: no double of the picture is one
  } else if (biased != 0) {
    significand_ = (fraction | std::uint64_t{1} << 52) << 11;
    exponent_ = biased - 1023;
  } else if (fraction != 0) {
    const int shift = std::countl_zero(fraction);
    significand_ = fraction << shift;
    exponent_ = -1074 + 63 - shift;
  }
}

Extended::Extended(long double value) {
  if (std::isnan(value) || std::isinf(value)) {
    exponent_ = NaNExponent;
    return;
  }
  negative_ = std::signbit(value);
  if (value == 0) return;
  int exponent = 0;
  const long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);  // [2^63, 2^64)
  const auto high = static_cast<std::uint64_t>(scaled);
  const long double rest = scaled - static_cast<long double>(high);  // exact, in [0, 1)
  constexpr std::uint64_t Half = std::uint64_t{1} << 63;
  const std::uint64_t below = rest == 0 ? 0 : rest < 0.5L ? 1 : rest == 0.5L ? Half : Half + 1;
  *this = Rounded(negative_, exponent - 1, (static_cast<Wide>(high) << 64) | below);
}

Extended Extended::FromParts(bool negative, int exponent, std::uint64_t significand) {
  if (significand == 0) return Special(negative, ZeroExponent);
  const int shift = std::countl_zero(significand);
  return Rounded(negative, exponent - shift, static_cast<Wide>(significand << shift) << 64);
}

Extended Extended::SumWithSpecial(const Extended& a, const Extended& b, bool bNegative) {
  if (a.IsNaN() || b.IsNaN()) return NaN();
  if (b.significand_ == 0) {
    // Two zeros: -0 only when both are -0, as rounding to nearest gives.
    if (a.significand_ == 0) return Special(a.negative_ && bNegative, ZeroExponent);
    return a;
  }
  Extended result = b;
  result.negative_ = bNegative;
  return result;
}

Extended Extended::Quotient(const Extended& a, const Extended& b) {
  const bool negative = a.negative_ != b.negative_;
  if (b.significand_ == 0 || a.IsNaN()) return NaN();  // no divisor of the picture is zero
  if (a.significand_ == 0) return Special(negative, ZeroExponent);
  // The numerator shifted so that the quotient has exactly 64 bits.
  const bool aSmaller = a.significand_ < b.significand_;
  const Wide numerator = static_cast<Wide>(a.significand_) << (aSmaller ? 64 : 63);
  const int exponent = a.exponent_ - b.exponent_ - (aSmaller ? 1 : 0);
  const auto quotient = static_cast<std::uint64_t>(numerator / b.significand_);
  const std::uint64_t remainder = static_cast<std::uint64_t>(numerator) - quotient * b.significand_;
  // What lies below the quotient's last bit, told as Rounded needs it: none, less than half,
  // exactly half or more.
  constexpr std::uint64_t Half = std::uint64_t{1} << 63;
  std::uint64_t below = 0;
  if (remainder != 0) {
    const Wide twice = static_cast<Wide>(remainder) << 1;
    below = twice < b.significand_ ? 1 : twice == b.significand_ ? Half : Half + 1;
  }
  return Rounded(negative, exponent, (static_cast<Wide>(quotient) << 64) | below);
}

SquareAndError ExactSquare(const Extended& x) {
  if (x.significand_ == 0) return {x * x, Extended()};
  const Extended square = x * x;
  // The exact square as the product has it, before its rounding: the significand's window and
  // the 64 bits below it.
  const Extended::Halves product = Extended::Product(x.significand_, x.significand_);
  int exponent = 2 * x.exponent_ + 1;
  std::uint64_t window = product.high;
  std::uint64_t below = product.low;
  if ((window >> 63) == 0) {
    window = (window << 1) | (below >> 63);
    below <<= 1;
    --exponent;
  }
  if (below == 0) return {square, Extended()};
  // Rounded up, the square is above the exact one by what was missing to the next step.
  const bool roundedUp = square.significand_ != window;
  const std::uint64_t magnitude = roundedUp ? 0 - below : below;
  const int shift = std::countl_zero(magnitude);
  return {square, Extended::Rounded(roundedUp, exponent - 64 - shift, magnitude << shift, 0)};
}

const Extended PiOver180 = ComposeExtended(false, -6, 0x8EFA351294E9C8AEull);

// Out of line, so that the compiler cannot merge a sine and a cosine into one evaluation.
Extended Sin(const Extended& x) { return SineOfExtended(x); }
Extended Cos(const Extended& x) { return CosineOfExtended(x); }

Extended ComposeExtended(bool negative, int exponent, std::uint64_t significand) {
  return Extended::FromParts(negative, exponent, significand);
}

Extended NotANumber() { return Extended::NaN(); }

bool ExtendedArithmeticWorks() {
  // The same sums as the co-processor's check: a compiler that got the wide integers wrong
  // fails them.
  const Extended one = 1;
  const Extended lastBit = ComposeExtended(false, -63, std::uint64_t{1} << 63);
  const Extended halfLastBit = ComposeExtended(false, -64, std::uint64_t{1} << 63);
  const Extended withLastBit = one + lastBit;
  const Extended tieDown = one + halfLastBit;
  const Extended tieUp = withLastBit + halfLastBit;
  return withLastBit != one && tieDown == one && tieUp == one + ComposeExtended(false, -62, std::uint64_t{1} << 63);
}

const char* ExtendedBackendName() { return "soft"; }

}  // namespace dotsphere
