/*
 * Tests a table of reference sines and cosines, then the accuracy check SineAndCosineAccurate. The
 * table's angles must equal the radian angles the animation computes, and in builds with MPFR its
 * values are compared with sines and cosines worked out at 256 bits. The check must then accept
 * this build's own functions and judge deliberately degraded ones correctly, each spoiling the
 * sine or the cosine while the other stays intact.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <tuple>

#include "geometry/rotation.hpp"
#include "numeric/trig_check.hpp"

namespace dotsphere {
namespace {

Extended Compose(const ExactParts& parts) { return ComposeExtended(parts.negative, parts.exponent, parts.significand); }

TEST(TrigReferences, AreAtTheRadianAnglesTheAnimationStores) {
  for (const TrigReference& reference : TrigReferences()) {
    // The angle passes through Real6, so a reference must belong to that rounded angle, not to the
    // ideal multiple of pi/180.
    const Real6 stored = RadianAngle(Real6{Extended(reference.degrees)});
    EXPECT_EQ(static_cast<Extended>(stored), Compose(reference.angle)) << reference.degrees << " degrees";
  }
  EXPECT_EQ(TrigReferences().back().degrees, 1197) << "the largest angle the animation turns by";
}

#if defined(DOTSPHERE_EXTENDED_MPFR)
// The stored values against MPFR's correctly rounded sine and cosine at 256 bits.
TEST(TrigReferences, AgreeWithMpfrTo128Bits) {
  using Function = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  mpfr_t angle;
  mpfr_t exact;
  mpfr_t stored;
  mpfr_t nearest;
  mpfr_inits2(256, angle, exact, stored, nullptr);
  // 64 bits is the width of an extended significand, so rounding to this variable gives the
  // nearest extended value.
  mpfr_init2(nearest, 64);
  for (const TrigReference& reference : TrigReferences()) {
    // mpfr_set is a macro that keeps its source pointer past the statement it was made in:
    // the value must outlive the call, so it is never a temporary.
    const Extended referenceAngle = Compose(reference.angle);
    mpfr_set(angle, referenceAngle.get(), MPFR_RNDN);
    // Naming the type Function gives both tuples one type, which std::array needs to deduce its
    // element.
    const std::array cases{std::tuple{Function{mpfr_sin}, reference.sine, "sine"},
                           std::tuple{Function{mpfr_cos}, reference.cosine, "cosine"}};
    for (const auto& [function, known, name] : cases) {
      function(exact, angle, MPFR_RNDN);
      mpfr_set(nearest, exact, MPFR_RNDN);
      const Extended knownNearest = Compose(known.nearest);
      const Extended knownRest = Compose(known.rest);
      EXPECT_TRUE(mpfr_equal_p(nearest, knownNearest.get()))
          << name << " of " << reference.degrees << " degrees: not the nearest extended value";
      // The sum is formed at 256 bits, since 64 would round the rest away.
      mpfr_add(stored, knownNearest.get(), knownRest.get(), MPFR_RNDN);
      mpfr_sub(stored, stored, exact, MPFR_RNDN);
      mpfr_div(stored, stored, exact, MPFR_RNDN);
      mpfr_abs(stored, stored, MPFR_RNDN);
      // Passes when the relative error is at most 2^-127; the nearest value alone may be off by
      // about 2^-64, so the rest must be right too.
      EXPECT_LE(mpfr_get_d(stored, MPFR_RNDN) * 0x1p127, 1.0)
          << name << " of " << reference.degrees << " degrees: the rest is wrong";
    }
  }
  // EXPECT failures do not leave the test, so this is reached after a mismatch as well.
  mpfr_clears(angle, exact, stored, nearest, nullptr);
}
#endif

TEST(SineAndCosineCheck, PassesThisBuildsSineAndCosine) { EXPECT_TRUE(SineAndCosineAccurate()); }

// Sines and cosines that fall short in the ways an emulator or a maths library can.
Extended Scaled(const Extended& value, int bit) { return value + value * ComposeExtended(false, bit, 1ull << 63); }
Extended SingleRounded(const Extended& value) {
  const DecomposedExtended parts = Decompose(value);
  // Clears the low 40 of 64 bits and keeps 24, a single's significand, cutting toward zero.
  return ComposeExtended(parts.negative, parts.exponent, parts.significand & ~((std::uint64_t{1} << 40) - 1));
}

struct TrigCase {
  const char* what;
  TrigFunction sine;
  TrigFunction cosine;
  bool accepted;
};

class WorseTrig : public testing::TestWithParam<TrigCase> {};

TEST_P(WorseTrig, IsAcceptedOnlyWhenAccurateToDoublePrecision) {
  EXPECT_EQ(SineAndCosineAccurate(GetParam().sine, GetParam().cosine), GetParam().accepted) << GetParam().what;
}

// Double precision rounds to within 2^-53 of a value: 2^-56 is an eighth of that and passes, 2^-50
// is eight times it and fails. The absolute 2^-62 shows only where the sine is tiny, and the 16
// radian case only at large angles; 1197 degrees is about 20.9 radians. NaN compares false with
// everything, so an error limit must not let it slip by.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorseTrig,
    testing::Values(
        TrigCase{"sine off by 2^-56 of itself, within double precision",
                 [](const Extended& x) { return Scaled(Sin(x), -56); }, Cos, true},
        TrigCase{"sine off by 2^-50 of itself", [](const Extended& x) { return Scaled(Sin(x), -50); }, Cos, false},
        TrigCase{"cosine to single precision", Sin, [](const Extended& x) { return SingleRounded(Cos(x)); }, false},
        TrigCase{"sine off by 2^-62 absolutely, as from too short a pi: wrong where it is tiny",
                 [](const Extended& x) { return Sin(x) + ComposeExtended(false, -62, 1ull << 63); }, Cos, false},
        TrigCase{"cosine wrong only beyond 16 radians, as from a poor argument reduction", Sin,
                 [](const Extended& x) { return x > Extended(16) ? Scaled(Cos(x), -45) : Cos(x); }, false},
        TrigCase{"sine not a number",
                 [](const Extended&) { return Extended(std::numeric_limits<double>::quiet_NaN()); }, Cos, false}));

}  // namespace
}  // namespace dotsphere
