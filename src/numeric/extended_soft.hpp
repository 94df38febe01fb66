#pragma once
// The soft back end: the x87's 80-bit format computed with integers, for hosts whose long
// double is another (ARM, WebAssembly). A sign, an exponent and a 64-bit significand with its
// top bit set; + - * / and the conversions round once to nearest, ties to even, exactly as the
// x87 at 64-bit precision does, all through Rounded below. Needs unsigned __int128 (GCC and
// Clang on 64-bit targets and WebAssembly; 32-bit x86 has the x87 itself).
//
// Only the range the animation reaches is modelled: its values stay within 2^-1000 and 2^20,
// far from the x87's denormals and infinities, so a result beyond the normal range and a
// division by zero give a NaN, never a number the x87 would not give.

#include <bit>
#include <cstdint>

#include "numeric/decomposed_extended.hpp"

namespace dotsphere {

struct SquareAndError;

class Extended {
 public:
  constexpr Extended() = default;
  // Implicit, as in the original expressions: integers and doubles widen exactly.
  constexpr Extended(int value) {
    if (value == 0) return;
    negative_ = value < 0;
    const std::uint64_t magnitude =
        negative_ ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int shift = std::countl_zero(magnitude);
    significand_ = magnitude << shift;
    exponent_ = 63 - shift;
  }
  Extended(double value);
  // Rounded to the nearest extended value, whatever the host's long double is: for constants
  // written as long double literals.
  Extended(long double value);

  // significand * 2^(exponent - 63), rounded as every result is; significand 0 gives a zero.
  static Extended FromParts(bool negative, int exponent, std::uint64_t significand);
  static Extended NaN() { return Special(false, NaNExponent); }

  friend Extended operator+(const Extended& a, const Extended& b) { return Sum(a, b, b.negative_); }
  friend Extended operator-(const Extended& a, const Extended& b) { return Sum(a, b, !b.negative_); }
  friend Extended operator*(const Extended& a, const Extended& b) {
    const bool negative = a.negative_ != b.negative_;
    if (a.significand_ == 0 || b.significand_ == 0)
      return a.IsNaN() || b.IsNaN() ? NaN() : Special(negative, ZeroExponent);
    const Halves product = Product(a.significand_, b.significand_);
    const int exponent = a.exponent_ + b.exponent_;
    if ((product.high >> 63) != 0) return Rounded(negative, exponent + 1, product.high, product.low);
    return Rounded(negative, exponent, (product.high << 1) | (product.low >> 63), product.low << 1);
  }
  friend Extended operator/(const Extended& a, const Extended& b) { return Quotient(a, b); }
  friend Extended operator-(const Extended& a) {
    Extended result = a;
    result.negative_ = !a.negative_;
    return result;
  }

  friend bool operator==(const Extended& a, const Extended& b) { return Compare(a, b) == Order::Equal; }
  friend bool operator<(const Extended& a, const Extended& b) { return Compare(a, b) == Order::Less; }
  friend bool operator>(const Extended& a, const Extended& b) { return Compare(a, b) == Order::Greater; }
  friend bool operator<=(const Extended& a, const Extended& b) {
    const Order order = Compare(a, b);
    return order == Order::Less || order == Order::Equal;
  }
  friend bool operator>=(const Extended& a, const Extended& b) {
    const Order order = Compare(a, b);
    return order == Order::Greater || order == Order::Equal;
  }

  friend DecomposedExtended Decompose(const Extended& value);
  friend SquareAndError ExactSquare(const Extended& x);

 private:
  __extension__ typedef unsigned __int128 Wide;  // not ISO C++, but in every compiler this builds with
  enum class Order { Less, Equal, Greater, Unordered };

  // The x87's normal range: biased exponents 1 to 7FFEh. A zero and a NaN have no significand
  // and are told apart by these.
  static constexpr int MinExponent = -16382;
  static constexpr int MaxExponent = 16383;
  static constexpr int ZeroExponent = -16383;
  static constexpr int NaNExponent = 16384;

  static Extended Special(bool negative, int exponent) {
    Extended result;
    result.negative_ = negative;
    result.exponent_ = exponent;
    return result;
  }
  bool IsNaN() const { return significand_ == 0 && exponent_ == NaNExponent; }

  struct Halves {
    std::uint64_t high;
    std::uint64_t low;
  };
  // The 128-bit product, spelled out in 64-bit halves on WebAssembly, which has only 64-bit
  // integers: its compilers make the wide one a call to a library routine that returns its
  // result through memory, which costs the page's worker more than the arithmetic itself.
  // Elsewhere the compiler's own is faster.
  static Halves Product(std::uint64_t a, std::uint64_t b) {
#if defined(__wasm__)
    constexpr std::uint64_t Low32 = 0xFFFFFFFF;
    const std::uint64_t aLow = a & Low32;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & Low32;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t low = aLow * bLow;
    const std::uint64_t first = aHigh * bLow + (low >> 32);  // neither of these two can carry out
    const std::uint64_t second = aLow * bHigh + (first & Low32);
    return {aHigh * bHigh + (first >> 32) + (second >> 32), (second << 32) | (low & Low32)};
#else
    const Wide product = static_cast<Wide>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#endif
  }

  // The one rounding: `significand` (top bit set) and `rest` hold the exact result, or its first
  // 128 bits with a sticky last bit for what lies further below, worth
  // (significand + rest * 2^-64) * 2^(exponent - 63).
  static Extended Rounded(bool negative, int exponent, std::uint64_t significand, std::uint64_t rest) {
    constexpr std::uint64_t Half = std::uint64_t{1} << 63;
    if (rest > Half || (rest == Half && (significand & 1) != 0)) {
      if (++significand == 0) {
        significand = Half;
        ++exponent;
      }
    }
    if (exponent < MinExponent || exponent > MaxExponent) return NaN();
    Extended result;
    result.negative_ = negative;
    result.exponent_ = exponent;
    result.significand_ = significand;
    return result;
  }
  static Extended Rounded(bool negative, int exponent, Wide bits) {
    return Rounded(negative, exponent, static_cast<std::uint64_t>(bits >> 64), static_cast<std::uint64_t>(bits));
  }

  // a + b when `bNegative` is b's sign, a - b when it is the opposite. In 64-bit words rather
  // than 128-bit integers: the same sign, or a shift of two or more, leaves at most one place
  // to normalise, and the sums of the sine's series are nearly all such.
  static Extended Sum(const Extended& a, const Extended& b, bool bNegative) {
    if (a.significand_ == 0 || b.significand_ == 0) return SumWithSpecial(a, b, bNegative);
    const bool aLarger = a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
    const Extended& large = aLarger ? a : b;
    const Extended& small = aLarger ? b : a;
    const bool largeNegative = aLarger ? a.negative_ : bNegative;
    const bool smallNegative = aLarger ? bNegative : a.negative_;
    const int shift = large.exponent_ - small.exponent_;
    const std::uint64_t smallBits = small.significand_;
    // The smaller operand in the larger one's units: `high` whole, `low` the 64 bits below,
    // its last bit sticky for anything further down.
    std::uint64_t high = 0;
    std::uint64_t low = 1;
    if (shift == 0) {
      high = smallBits;
      low = 0;
    } else if (shift < 64) {
      high = smallBits >> shift;
      low = smallBits << (64 - shift);
    } else if (shift == 64) {
      low = smallBits;
    } else if (shift < 128) {
      low = (smallBits >> (shift - 64)) | static_cast<std::uint64_t>((smallBits << (128 - shift)) != 0);
    }
    const int exponent = large.exponent_;
    if (largeNegative == smallNegative) {
      const std::uint64_t sum = large.significand_ + high;
      if (sum >= high) return Rounded(largeNegative, exponent, sum, low);
      // The carry: one place down, what falls off kept sticky.
      constexpr std::uint64_t Top = std::uint64_t{1} << 63;
      return Rounded(largeNegative, exponent + 1, Top | (sum >> 1), (sum << 63) | (low >> 1) | (low & 1));
    }
    const std::uint64_t differenceLow = 0 - low;
    const std::uint64_t differenceHigh = large.significand_ - high - static_cast<std::uint64_t>(low != 0);
    if ((differenceHigh >> 63) != 0) return Rounded(largeNegative, exponent, differenceHigh, differenceLow);
    if (differenceHigh != 0) {
      // More than one place only when the shift was 0 or 1, and then nothing was lost below.
      const int leading = std::countl_zero(differenceHigh);
      return Rounded(largeNegative, exponent - leading, (differenceHigh << leading) | (differenceLow >> (64 - leading)),
                     differenceLow << leading);
    }
    if (differenceLow == 0) return Extended();  // an exact cancellation is +0
    const int leading = std::countl_zero(differenceLow);
    return Rounded(largeNegative, exponent - 64 - leading, differenceLow << leading, 0);
  }
  static Extended SumWithSpecial(const Extended& a, const Extended& b, bool bNegative);
  static Extended Quotient(const Extended& a, const Extended& b);
  static Order Compare(const Extended& a, const Extended& b) {
    if (a.IsNaN() || b.IsNaN()) return Order::Unordered;
    const int aSign = a.significand_ == 0 ? 0 : (a.negative_ ? -1 : 1);
    const int bSign = b.significand_ == 0 ? 0 : (b.negative_ ? -1 : 1);
    if (aSign != bSign) return aSign < bSign ? Order::Less : Order::Greater;
    if (aSign == 0 || (a.exponent_ == b.exponent_ && a.significand_ == b.significand_)) return Order::Equal;
    const bool aLarger = a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ > b.significand_);
    return aLarger == (aSign > 0) ? Order::Greater : Order::Less;
  }

  std::uint64_t significand_ = 0;
  int exponent_ = ZeroExponent;
  bool negative_ = false;
};

inline DecomposedExtended Decompose(const Extended& value) {
  if (value.significand_ != 0) return {value.negative_, value.exponent_, value.significand_};
  // As the x87 holds them: a zero with no bits, a NaN as its default quiet NaN.
  if (value.IsNaN()) return {value.negative_, Extended::NaNExponent, std::uint64_t{0xC000000000000000}};
  return {value.negative_, Extended::ZeroExponent, 0};
}

}  // namespace dotsphere
