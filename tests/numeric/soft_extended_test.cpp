// The soft back end's arithmetic against MPFR at 64 bits, rounding to nearest, ties to even,
// which is what the co-processor gives: every operation on chosen operands (ties, carries out of
// the significand, cancellations, operands far apart) and on many random ones.

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "numeric/extended.hpp"

namespace dotsphere {
namespace {

// The leading bit of a significand, set in every nonzero value used here. As a whole significand
// it makes a power of two: Value(false, -64, Top) is 2^-64.
constexpr std::uint64_t Top = std::uint64_t{1} << 63;

// The value is significand * 2^(exponent - 63). Comparing the parts tells +0 from -0, which == on
// the numbers themselves does not.
struct Parts {
  bool negative;
  int exponent;
  std::uint64_t significand;
  friend bool operator==(const Parts&, const Parts&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Parts& p) {
    // The stream goes back to decimal after the significand, or the exponent and whatever is
    // printed next would come out in hexadecimal.
    return out << (p.negative ? "-" : "+") << std::hex << "0x" << p.significand << std::dec << " * 2^(" << p.exponent
               << " - 63)";
  }
};

Parts PartsOf(const Extended& value) {
  const DecomposedExtended parts = Decompose(value);
  return {parts.negative, parts.exponent, parts.significand};
}

// An MPFR number that holds any extended value exactly, and the 64-bit rounding of results.
class Exact {
 public:
  // 64 bits are as many as an extended significand has, so operands are taken over without
  // rounding and results are rounded just where the co-processor rounds them.
  Exact() { mpfr_init2(value_, 64); }
  // Delegates to the default constructor because value_ must be initialised before it is set.
  explicit Exact(const Extended& from) : Exact() {
    const DecomposedExtended parts = Decompose(from);
    mpfr_set_uj_2exp(value_, parts.significand, parts.exponent - 63, MPFR_RNDN);
    // The sign is set separately since the significand is unsigned. This also works on zero, so -0
    // stays -0.
    mpfr_setsign(value_, value_, parts.negative, MPFR_RNDN);
  }
  ~Exact() { mpfr_clear(value_); }
  // value_ owns memory that the destructor frees, and a copied object would free it a second time.
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
  mpfr_ptr get() { return value_; }
  // Needs a finite value, as MPFR defines no exponent for a NaN or an infinity.
  Parts ToParts() const {
    const bool negative = mpfr_signbit(value_) != 0;
    // Zero has no exponent in MPFR either, so it gets the one expected from Decompose: -16383, a
    // biased exponent of 0.
    if (mpfr_zero_p(value_)) return {negative, -16383, 0};
    mpfr_t scaled;
    mpfr_init2(scaled, 64);
    const auto exponent = static_cast<int>(mpfr_get_exp(value_));
    mpfr_abs(scaled, value_, MPFR_RNDN);
    // MPFR keeps its significand in [0.5, 1), the parts in [1, 2), hence the exponent - 1 below.
    // 90 is 0.703125 * 2^7, so it is scaled by 2^57 to 0xB4 followed by 14 hexadecimal zeros, with
    // exponent 6.
    mpfr_mul_2si(scaled, scaled, 64 - exponent, MPFR_RNDN);
    const std::uint64_t significand = mpfr_get_uj(scaled, MPFR_RNDN);
    mpfr_clear(scaled);
    return {negative, exponent - 1, significand};
  }

 private:
  mpfr_t value_;
};

using MpfrOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// MPFR rounds the exact result once, into the 64 bits of `result`, so there is no double rounding
// in the reference.
Parts ByMpfr(MpfrOperation operation, const Extended& a, const Extended& b) {
  Exact x(a);
  Exact y(b);
  Exact result;
  operation(result.get(), x.get(), y.get(), MPFR_RNDN);
  return result.ToParts();
}

// Every operation of a and b, and their comparisons, as MPFR has them.
void ExpectAsMpfr(const Extended& a, const Extended& b) {
  EXPECT_EQ(PartsOf(a + b), ByMpfr(mpfr_add, a, b)) << PartsOf(a) << " + " << PartsOf(b);
  EXPECT_EQ(PartsOf(a - b), ByMpfr(mpfr_sub, a, b)) << PartsOf(a) << " - " << PartsOf(b);
  EXPECT_EQ(PartsOf(a * b), ByMpfr(mpfr_mul, a, b)) << PartsOf(a) << " * " << PartsOf(b);
  // Division by either zero is left out: MPFR answers with an infinity or a NaN, which ToParts
  // can't express. GivesANaNBeyondTheRangeTheRunReaches covers 1 / 0.
  if (!(b == 0)) {
    EXPECT_EQ(PartsOf(a / b), ByMpfr(mpfr_div, a, b)) << PartsOf(a) << " / " << PartsOf(b);
  }
  Exact x(a);
  Exact y(b);
  EXPECT_EQ(a < b, mpfr_less_p(x.get(), y.get()) != 0) << PartsOf(a) << " < " << PartsOf(b);
  EXPECT_EQ(a == b, mpfr_equal_p(x.get(), y.get()) != 0) << PartsOf(a) << " == " << PartsOf(b);
  EXPECT_EQ(a > b, mpfr_greater_p(x.get(), y.get()) != 0) << PartsOf(a) << " > " << PartsOf(b);
  EXPECT_EQ(a <= b, mpfr_lessequal_p(x.get(), y.get()) != 0) << PartsOf(a) << " <= " << PartsOf(b);
  EXPECT_EQ(a >= b, mpfr_greaterequal_p(x.get(), y.get()) != 0) << PartsOf(a) << " >= " << PartsOf(b);
}

Extended Value(bool negative, int exponent, std::uint64_t significand) {
  return ComposeExtended(negative, exponent, significand);
}

struct OperandPair {
  const char* what;
  Extended a;
  Extended b;
};

// Just above 1 the values lie 2^-63 apart, so adding 2^-64 is a tie: 1 stays 1, while 1 + 2^-63
// goes up to 1 + 2^-62. Below 1 the step is half as large, so there the tie comes one place lower,
// at 1 - 2^-65. Each name tells what one of the operations meets, but all of them are tried on the
// pair.
TEST(SoftExtended, RoundsEveryOperationAsMpfrOnEdgeOperands) {
  const Extended one = 1;
  const std::vector<OperandPair> pairs{
      {"a tie to even, down", one, Value(false, -64, Top)},
      {"a tie to even, up", Value(false, 0, Top | 1), Value(false, -64, Top)},
      {"just above a tie", one, Value(false, -64, Top | 1)},
      {"a carry out of the significand", Value(false, 0, ~std::uint64_t{0}), Value(false, -64, Top)},
      {"a carry out of the product", Value(false, 0, ~std::uint64_t{0}), Value(false, 0, ~std::uint64_t{0})},
      {"a product that ties", Value(false, 0, Top | 1), Value(false, 0, Top | (std::uint64_t{1} << 62))},
      {"cancellation to the last bit", Value(false, 0, Top | 1), one},
      {"cancellation of neighbours across a power of two", one, Value(false, -1, ~std::uint64_t{0})},
      {"exact cancellation", Value(true, 5, 0xC90FDAA221680000ull), Value(true, 5, 0xC90FDAA221680000ull)},
      {"one place apart", Value(false, 3, 0xFFFFFFFFFFFFFFFFull), Value(true, 2, 0x8000000000000001ull)},
      {"64 places apart", Value(false, 0, Top), Value(true, -64, 0xFFFFFFFFFFFFFFFFull)},
      {"65 places apart", Value(false, 0, Top | 1), Value(false, -65, Top | 1)},
      {"65 places below a power of two", Value(false, 0, Top), Value(true, -65, Top | 1)},
      {"a tie 65 places below a power of two", Value(false, 0, Top), Value(true, -65, Top)},
      {"127 places apart", Value(false, 0, Top), Value(true, -127, ~std::uint64_t{0})},
      {"128 places apart", Value(false, 0, Top), Value(true, -128, ~std::uint64_t{0})},
      {"far apart, only sticky", Value(false, 0, Top), Value(true, -300, Top)},
      {"the largest magnitudes the run meets", Value(false, 20, 0xDEADBEEFCAFEF00Dull), Value(true, -90, Top | 12345)},
      {"the smallest magnitudes the run meets", Value(false, -900, 0x8123456789ABCDEFull),
       Value(false, -1000, 0xFEDCBA9876543210ull)},
      {"a quotient just below a power of two", Value(false, 0, ~std::uint64_t{0}), Value(false, 0, Top | 1)},
      {"an exact quotient", Value(false, 10, 0xC000000000000000ull), Value(false, 0, 0xC000000000000000ull)},
      {"a remainder of exactly half", Value(false, 0, Top | 1), Value(false, 1, Top)},
      {"zero and a number", Extended(), Value(true, 3, Top)},
      {"a number and negative zero", Value(false, 3, 0xA000000000000000ull), -Extended()},
      {"two negative zeros", -Extended(), -Extended()},
      {"zero and negative zero", Extended(), -Extended()},
  };
  for (const OperandPair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    ExpectAsMpfr(pair.a, pair.b);
    // Differences and quotients depend on the order of the operands, so the swapped pair gives new
    // results.
    ExpectAsMpfr(pair.b, pair.a);
    // With one sign turned, a sum that carried becomes one that cancels, and the reverse.
    ExpectAsMpfr(-pair.a, pair.b);
  }
}

// Operands of every sign, of exponents the run's values have and beyond, with significands
// both random and of few bits (where ties and exact results lie).
TEST(SoftExtended, RoundsEveryOperationAsMpfrOnRandomOperands) {
  // The seed is fixed, so a failing pair turns up again when the same build is run again.
  std::mt19937_64 random(20261231);
  std::uniform_int_distribution<int> exponents(-80, 80);
  std::uniform_int_distribution<int> kinds(0, 3);
  auto operand = [&] {
    // Setting the top bit keeps the significand normalised.
    std::uint64_t significand = random() | Top;
    switch (kinds(random)) {
      case 0:
        // The shift is at most 63, so the mask never reaches the top bit. A shift of 4 clears the
        // low 4 bits.
        significand &= ~((std::uint64_t{1} << (random() % 64)) - 1);  // trailing zeros
        break;
      case 1:
        significand |= (std::uint64_t{1} << (random() % 64)) - 1;  // trailing ones
        break;
      // Kinds 2 and 3 both end here, so about half of the significands stay fully random.
      default:
        break;
    }
    return Value((random() & 1) != 0, exponents(random), significand);
  };
  for (int i = 0; i < 100000; ++i) {
    const Extended a = operand();
    // Half the time near a, where sums cancel.
    const Extended c = operand();
    // For even i, b takes the sign and significand of c but an exponent 0 to 3 below that of a.
    // Either the sum or the difference of two such numbers then cancels leading bits.
    const Extended b =
        (i & 1) != 0 ? c
                     : Value(Decompose(c).negative, Decompose(a).exponent - kinds(random), Decompose(c).significand);
    ExpectAsMpfr(a, b);
    // Stops at the first bad pair, as a broken operation could otherwise report many thousands.
    if (HasFailure()) return;
  }
}

// The lowest int has a magnitude, 2^31, that int itself can't hold. 2^-1074 and 0x1.2345p-1030 are
// denormal as doubles and must come out with the leading bit set, and -0.0 must keep its sign.
TEST(SoftExtended, WidensIntegersAndDoublesExactly) {
  for (const int value :
       {0, 1, -1, 2, 200, 1000, -32768, 32767, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    Exact expected;
    mpfr_set_si(expected.get(), value, MPFR_RNDN);
    EXPECT_EQ(PartsOf(Extended(value)), expected.ToParts()) << value;
  }
  for (const double value :
       {0.0, -0.0, 0.1, -1.65, 0x1.FFFFFFFFFFp-128, 0x1p-1074, 0x1.2345p-1030, std::numeric_limits<double>::max()}) {
    Exact expected;
    mpfr_set_d(expected.get(), value, MPFR_RNDN);
    EXPECT_EQ(PartsOf(Extended(value)), expected.ToParts()) << value;
  }
}

TEST(SoftExtended, GivesANaNBeyondTheRangeTheRunReaches) {
  // The largest power of two in the format, as `tiny` is its smallest normal number. Doubling
  // `huge` already needs exponent 16384, and tiny * tiny would be 2^-32764.
  const Extended huge = Value(false, 16383, Top);
  const Extended tiny = Value(false, -16382, Top);
  for (const Extended& result : {huge * huge, huge + huge, tiny * tiny, tiny / huge, Extended(1) / Extended(),
                                 Extended(std::numeric_limits<double>::infinity()), NotANumber() + 1}) {
    // A NaN is the only value that doesn't equal itself.
    EXPECT_FALSE(result == result);
    EXPECT_EQ(Decompose(result).exponent, 16384) << "as the co-processor holds a NaN";
  }
  EXPECT_TRUE(ExtendedArithmeticWorks());
}

}  // namespace
}  // namespace dotsphere
