// The sine and cosine of the project's own, used where the maths library's fall short: against
// MPFR at every angle the program uses, and the same bits on every machine that runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

long double StoredRadians(int degrees) { return static_cast<Extended>(RadianAngle(Real6{Extended(degrees)})); }

#if defined(DOTSPHERE_TEST_WITH_MPFR)
// |got - exact| in units in the last place of the exact value's binade.
double UlpsFrom(long double got, mpfr_srcptr exact) {
  mpfr_t difference;
  mpfr_init2(difference, 256);
  mpfr_set_ld(difference, got, MPFR_RNDN);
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
    for (const long double x : {StoredRadians(degrees), -StoredRadians(degrees)}) {
      mpfr_set_ld(angle, x, MPFR_RNDN);
      mpfr_sin(sine, angle, MPFR_RNDN);
      mpfr_cos(cosine, angle, MPFR_RNDN);
      const double sineError = x == 0 ? std::fabs(SineOfExtended(x)) : UlpsFrom(SineOfExtended(x), sine);
      const double cosineError = UlpsFrom(CosineOfExtended(x), cosine);
      EXPECT_LE(sineError, 1.0) << "sine of " << degrees << " degrees";
      EXPECT_LE(cosineError, 1.0) << "cosine of " << degrees << " degrees";
      worst = std::max({worst, sineError, cosineError});
    }
  }
  mpfr_clears(angle, sine, cosine, nullptr);
  std::cout << "[ INFO     ] worst error " << worst << " units in the last place\n";
}
#endif

std::uint64_t Mixed(std::uint64_t hash, long double value) {
  unsigned char bytes[10];
  std::memcpy(bytes, &value, sizeof bytes);
  for (const unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

// Pinned from the native build: a machine, a compiler or a precision setting that rounds one
// step differently changes it.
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
  const long double limit = 0xC.90F119246C5DE98p+13L;
  const long double below = std::nextafter(limit, 0.0L);
#if defined(DOTSPHERE_TEST_WITH_MPFR)
  mpfr_t angle;
  mpfr_t exact;
  mpfr_inits2(256, angle, exact, nullptr);
#endif
  for (const long double sign : {1.0L, -1.0L}) {
    EXPECT_TRUE(std::isnan(SineOfExtended(sign * limit))) << sign;
    EXPECT_TRUE(std::isnan(CosineOfExtended(sign * limit))) << sign;
    ASSERT_FALSE(std::isnan(SineOfExtended(sign * below))) << sign;
    ASSERT_FALSE(std::isnan(CosineOfExtended(sign * below))) << sign;
#if defined(DOTSPHERE_TEST_WITH_MPFR)
    mpfr_set_ld(angle, sign * below, MPFR_RNDN);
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
  EXPECT_TRUE(std::signbit(SineOfExtended(-0.0L)));
  EXPECT_EQ(CosineOfExtended(-0.0L), 1.0L);
  for (const long double x :
       {1.0e6L, -1.0e6L, std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(SineOfExtended(x))) << x;
    EXPECT_TRUE(std::isnan(CosineOfExtended(x))) << x;
  }
}

}  // namespace
}  // namespace dotsphere
