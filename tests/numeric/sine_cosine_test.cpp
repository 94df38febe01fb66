// The sine and cosine of the project's own, which every back end but MPFR uses: against MPFR at
// every angle the program uses, and the same bits on every machine and back end that runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

#include "geometry/rotation.hpp"
#include "numeric/sine_cosine.hpp"
#include "numeric/trig_check.hpp"
#include "support/sweep.hpp"

#if defined(DOTSPHERE_TEST_WITH_MPFR)
#include <mpfr.h>
#endif

namespace dotsphere {
namespace {

Extended StoredRadians(int degrees) { return static_cast<Extended>(RadianAngle(Real6{Extended(degrees)})); }

bool IsNaN(const Extended& x) { return !(x == x); }

#if defined(DOTSPHERE_TEST_WITH_MPFR)
void SetExact(mpfr_ptr to, const Extended& value) {
  const DecomposedExtended parts = Decompose(value);
  mpfr_set_uj_2exp(to, parts.significand, parts.exponent - 63, MPFR_RNDN);
  if (parts.negative) mpfr_neg(to, to, MPFR_RNDN);
}

// |got - exact| in units in the last place of the exact value's binade.
double UlpsFrom(const Extended& got, mpfr_srcptr exact) {
  mpfr_t difference;
  mpfr_init2(difference, 256);
  SetExact(difference, got);
  mpfr_sub(difference, difference, exact, MPFR_RNDN);
  mpfr_mul_2si(difference, difference, 64 - mpfr_get_exp(exact), MPFR_RNDN);
  const double ulps = std::fabs(mpfr_get_d(difference, MPFR_RNDN));
  mpfr_clear(difference);
  return ulps;
}

// Every angle the cloud and the animation use, and its negative (the functions fold the sign).
TEST(OwnSineCosine, WithinOneUnitInTheLastPlaceOfMpfrAtEveryAngleUsed) {
  mpfr_t angle;
  mpfr_t sine;
  mpfr_t cosine;
  mpfr_inits2(256, angle, sine, cosine, nullptr);
  double worst = 0.0;
  for (int degrees = 0; degrees < sweep::AngleCount; ++degrees) {
    for (const Extended& x : {StoredRadians(degrees), -StoredRadians(degrees)}) {
      SetExact(angle, x);
      mpfr_sin(sine, angle, MPFR_RNDN);
      mpfr_cos(cosine, angle, MPFR_RNDN);
      const double sineError = x == 0 ? 0.0 : UlpsFrom(SineOfExtended(x), sine);
      if (x == 0) {
        EXPECT_TRUE(SineOfExtended(x) == 0);
      }
      const double cosineError = UlpsFrom(CosineOfExtended(x), cosine);
      EXPECT_LE(sineError, 1.0) << "sine of " << degrees << " degrees";
      EXPECT_LE(cosineError, 1.0) << "cosine of " << degrees << " degrees";
      worst = std::max({worst, sineError, cosineError});
    }
  }
  mpfr_clears(angle, sine, cosine, nullptr);
  std::cout << "[ INFO     ] worst error " << worst << " units in the last place\n";
}

// The square and its error add up to the exact square, whichever way the square was rounded,
// and the error of an exact square is +0.
TEST(ExactSquare, AddsUpToTheExactSquare) {
  constexpr std::uint64_t Top = std::uint64_t{1} << 63;
  const struct {
    const char* what;
    Extended x;
    int errorSign;
  } cases[] = {
      {"an exact square", Extended(3), 0},
      {"rounded down", ComposeExtended(false, 0, Top | 1), 1},
      {"rounded up", ComposeExtended(false, 0, 0xB504F333F9DE6481ull), -1},
      {"rounded down to the largest significand", ComposeExtended(false, 0, 0xB504F333F9DE6484ull), 1},
      {"a tie, to even", ComposeExtended(false, 0, Top | (std::uint64_t{1} << 31)), 1},
      {"negative, rounded up", ComposeExtended(true, -1, 0xC90FDAA22168C235ull), -1},
      {"as small as the reduction leaves", ComposeExtended(false, -60, 0xDEADBEEFCAFEF00Dull), 1},
      {"zero", Extended(), 0},
      {"negative zero", -Extended(), 0},
  };
  mpfr_t exact;
  mpfr_t sum;
  mpfr_t part;
  mpfr_inits2(256, exact, sum, part, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [square, error] = ExactSquare(c.x);
    EXPECT_TRUE(square == c.x * c.x);
    SetExact(exact, c.x);
    mpfr_sqr(exact, exact, MPFR_RNDN);
    SetExact(sum, square);
    SetExact(part, error);
    mpfr_add(sum, sum, part, MPFR_RNDN);
    EXPECT_EQ(mpfr_cmp(sum, exact), 0);
    EXPECT_EQ(error > 0 ? 1 : error < 0 ? -1 : 0, c.errorSign);
    if (c.errorSign == 0) {
      EXPECT_FALSE(Decompose(error).negative);
    }
  }
  mpfr_clears(exact, sum, part, nullptr);
}
#endif

// The value's 10 bytes as the co-processor stores them.
std::uint64_t Mixed(std::uint64_t hash, const Extended& value) {
  const DecomposedExtended parts = Decompose(value);
  const std::uint64_t signAndExponent = (parts.negative ? 0x8000u : 0u) | static_cast<unsigned>(parts.exponent + 16383);
  for (int i = 0; i < 10; ++i) {
    const std::uint64_t byte = i < 8 ? parts.significand >> (8 * i) : signAndExponent >> (8 * (i - 8));
    hash = (hash ^ (byte & 0xFF)) * 1099511628211ull;
  }
  return hash;
}

// Pinned from the x87 build: a machine, a compiler, a back end or a precision setting that
// rounds one step differently changes it.
TEST(OwnSineCosine, GiveTheSameBitsOnEveryMachine) {
  std::uint64_t hash = 14695981039346656037ull;
  for (int degrees = 0; degrees < sweep::AngleCount; ++degrees) {
    hash = Mixed(hash, SineOfExtended(StoredRadians(degrees)));
    hash = Mixed(hash, CosineOfExtended(StoredRadians(degrees)));
  }
  EXPECT_EQ(hash, 6802350445778651507ull);
}

TEST(OwnSineCosine, PassTheStartUpCheck) {
  EXPECT_TRUE(SineAndCosineAccurate([](const Extended& x) { return SineOfExtended(x); },
                                    [](const Extended& x) { return CosineOfExtended(x); }));
}

// The reduction is exact up to 65 535 quarter turns of pi/2's first 48 bits: a value one unit
// in the last place below that, of either sign, is still reduced right, and the limit itself
// is refused.
TEST(OwnSineCosine, AnswerRightJustBelowTheirLimitAndRefuseTheLimit) {
  const Extended limit = ComposeExtended(false, 16, 0xC90F119246C5DE98ull);
  const Extended below = ComposeExtended(false, 16, 0xC90F119246C5DE97ull);
#if defined(DOTSPHERE_TEST_WITH_MPFR)
  mpfr_t angle;
  mpfr_t exact;
  mpfr_inits2(256, angle, exact, nullptr);
#endif
  for (const int sign : {1, -1}) {
    EXPECT_TRUE(IsNaN(SineOfExtended(sign * limit))) << sign;
    EXPECT_TRUE(IsNaN(CosineOfExtended(sign * limit))) << sign;
    ASSERT_FALSE(IsNaN(SineOfExtended(sign * below))) << sign;
    ASSERT_FALSE(IsNaN(CosineOfExtended(sign * below))) << sign;
#if defined(DOTSPHERE_TEST_WITH_MPFR)
    SetExact(angle, sign * below);
    mpfr_sin(exact, angle, MPFR_RNDN);
    EXPECT_LE(UlpsFrom(SineOfExtended(sign * below), exact), 1.0) << sign;
    mpfr_cos(exact, angle, MPFR_RNDN);
    EXPECT_LE(UlpsFrom(CosineOfExtended(sign * below), exact), 1.0) << sign;
#endif
  }
#if defined(DOTSPHERE_TEST_WITH_MPFR)
  mpfr_clears(angle, exact, nullptr);
#endif
}

TEST(OwnSineCosine, KeepTheSignOfZeroAndRefuseWhatTheyCannotReduce) {
  const Extended negativeZero = -Extended(0);
  EXPECT_TRUE(SineOfExtended(negativeZero) == 0 && Decompose(SineOfExtended(negativeZero)).negative);
  EXPECT_TRUE(CosineOfExtended(negativeZero) == 1);
  for (const Extended& x :
       {Extended(1000000), Extended(-1000000), Extended(std::numeric_limits<double>::infinity()), NotANumber()}) {
    EXPECT_TRUE(IsNaN(SineOfExtended(x)));
    EXPECT_TRUE(IsNaN(CosineOfExtended(x)));
  }
}

}  // namespace
}  // namespace dotsphere
