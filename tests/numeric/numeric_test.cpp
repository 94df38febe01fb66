/*
 * Checks the numeric layer from the bottom up: the parts of an extended value, the 6-byte Real6
 * and its rounding, truncation to 16 bits, and 16-bit arithmetic that ends the program on
 * overflow. The last part tests the start-up check itself, by setting the arithmetic up wrongly
 * and expecting a refusal. How that is done depends on the back end: the x87 build reloads the
 * control word, the MPFR build passes settings or narrows the exponent range, and the soft build
 * leaves this part out. The control word and the exponent range outlive a call, so each helper
 * that changes one saves it first and puts it back before any result is compared.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <tuple>

#include "app/cli.hpp"
#include "numeric/extended.hpp"
#include "numeric/integer.hpp"
#include "numeric/real6.hpp"
#include "platform/exit_status.hpp"
#include "support/runtime_error.hpp"

#if !defined(DOTSPHERE_EXTENDED_MPFR) && !defined(DOTSPHERE_EXTENDED_SOFT)
#define DOTSPHERE_TEST_X87
#endif

namespace dotsphere {
namespace {

#if defined(DOTSPHERE_TEST_X87)
// The co-processor's control word: its precision and rounding fields, as every system loads it.
using ControlWord = std::uint16_t;
// These bits fill the whole precision field, so the constant also serves as the mask for it in
// WithWrongPrecision.
constexpr ControlWord Precision64 = 0x0300;
constexpr ControlWord Precision53 = 0x0200;
constexpr ControlWord Precision24 = 0x0000;
constexpr ControlWord RoundNearest = 0x0000;
constexpr ControlWord RoundDown = 0x0400;
constexpr ControlWord RoundUp = 0x0800;
constexpr ControlWord RoundTowardsZero = 0x0C00;
// Covers both fields (0x0300 | 0x0C00). The other bits of the word, the exception masks among
// them, must keep their loaded values.
constexpr ControlWord PrecisionAndRounding = 0x0F00;

// The inline assembly is volatile because the compiler can't see that the word changes between two
// calls and could otherwise reuse an earlier result.
ControlWord GetControlWord() {
  ControlWord word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

// The new word governs all later x87 arithmetic on this thread until the next load, so callers
// read the old one first.
void SetControlWord(ControlWord word) { __asm__ volatile("fldcw %0" : : "m"(word)); }
#endif

using Bytes = Real6::Bytes;

TEST(PiOver180, IsTheNearestExtendedValue) {
  const DecomposedExtended parts = Decompose(PiOver180);
  EXPECT_FALSE(parts.negative);
  // The exponent is unbiased, here -6, and the significand's top bit counts as 1: 0x8EFA.../2^63
  // is about 1.11701, and divided by 64 that gives 0.0174533.
  EXPECT_EQ(parts.exponent, 0x3FF9 - 16383);
  EXPECT_EQ(parts.significand, 0x8EFA351294E9C8AEull);
#if defined(DOTSPHERE_TEST_X87)
  // Lowest byte first: eight bytes of significand, then sign and biased exponent, 0x3FF9. Just 10
  // bytes are compared because a long double takes more room than that in memory and its padding
  // has no fixed value.
  const std::array<unsigned char, 10> expected{0xAE, 0xC8, 0xE9, 0x94, 0x12, 0x35, 0xFA, 0x8E, 0xF9, 0x3F};
  std::array<unsigned char, 10> actual{};
  std::memcpy(actual.data(), &PiOver180, actual.size());
  EXPECT_EQ(actual, expected) << "the co-processor's own 10 bytes";
#endif
}

TEST(Decompose, ComposeIsItsInverse) {
  for (const auto& [negative, exponent, significand] : {std::tuple{false, 0, 0x8000000000000000ull},
                                                        {true, 6, 0xB400000000000000ull},
                                                        {false, -128, 0xFFFFFFFFFFFFFFFFull},
                                                        {true, 30, 0x8000000000000001ull}}) {
    // The second case is -90: 0xB4 followed by zeros is 180/128 = 1.40625, and times 2^6 that
    // makes 90.
    const DecomposedExtended parts = Decompose(ComposeExtended(negative, exponent, significand));
    EXPECT_EQ(parts.negative, negative);
    EXPECT_EQ(parts.exponent, exponent);
    EXPECT_EQ(parts.significand, significand);
  }
  // Zero is the one value here without a leading 1 bit in its significand.
  EXPECT_EQ(Decompose(Extended(0)).significand, 0u);
  EXPECT_EQ(Decompose(Extended(-90)).exponent, 6);
}

// The value must fit in 40 significant bits, since the test also expects it back unchanged from
// the bytes.
struct ByteCase {
  Extended value;
  Bytes bytes;
};

class Real6Bytes : public testing::TestWithParam<ByteCase> {};

TEST_P(Real6Bytes, ConvertBothWays) {
  const ByteCase& c = GetParam();
  EXPECT_EQ(Real6(c.value).ToBytes(), c.bytes);
  EXPECT_EQ(static_cast<Extended>(Real6::FromBytes(c.bytes)), c.value);
}

// The first byte is the exponent plus 129, and the rest hold the fraction, lowest byte first, with
// the sign in the top bit of the last. So 90 = 1.40625 * 2^6 gives 6 + 129 = 0x87 and 0.40625 *
// 128 = 0x34, and -90 turns that into 0xB4. The leading 1 isn't stored.
INSTANTIATE_TEST_SUITE_P(Layout, Real6Bytes,
                         testing::Values(ByteCase{2.0L, {0x82, 0, 0, 0, 0, 0}},
                                         ByteCase{90.0L, {0x87, 0, 0, 0, 0, 0x34}},
                                         ByteCase{-90.0L, {0x87, 0, 0, 0, 0, 0xB4}}, ByteCase{0.0L, {0, 0, 0, 0, 0, 0}},
                                         ByteCase{1.0L, {0x81, 0, 0, 0, 0, 0}},
                                         ByteCase{0x1p-128L, {0x01, 0, 0, 0, 0, 0}},
                                         ByteCase{1.0L + 0x1p-39L, {0x81, 1, 0, 0, 0, 0}},
                                         ByteCase{0x1.fffffffffep126L, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}));

// Even the sign bit, set in the last byte here, has no effect on the value.
TEST(Real6Bytes, ExponentZeroReadsAsZeroWhateverTheOtherBytes) {
  EXPECT_EQ(static_cast<Extended>(Real6::FromBytes({0, 0xFF, 0x12, 0x34, 0x56, 0xFF})), 0.0L);
}

struct RoundingCase {
  const char* what;
  Extended stored;
  Extended expected;
};

// Between 1 and 2 the 40-bit values lie 2^-39 apart, so 2^-40 is half a step. 1 + 2^-40 ties
// between 1 (even) and 1 + 2^-39 (odd) and goes down, while 1 + 3 * 2^-40 ties between 1 + 2^-39
// and 1 + 2^-38 and goes up to the even one. 2 - 2^-41 is only a quarter step below 2, so it
// rounds up into the next exponent.
class Real6Rounding : public testing::TestWithParam<RoundingCase> {};

TEST_P(Real6Rounding, RoundsToFortyBitsNearestTiesToEven) {
  const RoundingCase& c = GetParam();
  // Only a NaN differs from itself. The denormal case has exponent -16400, below the smallest
  // normal one, -16382.
  if (!(c.stored == c.stored)) GTEST_SKIP() << c.what << ": this back end has no denormals, only a NaN";
  EXPECT_EQ(static_cast<Extended>(Real6(c.stored)), c.expected) << c.what;
}

// 2^-16400 is composed, not written as a literal: a double-double long double cannot hold it.
INSTANTIATE_TEST_SUITE_P(
    Stores, Real6Rounding,
    testing::Values(RoundingCase{"exact stays", 1.0L + 0x1p-39L, 1.0L + 0x1p-39L},
                    RoundingCase{"tie to even, down", 1.0L + 0x1p-40L, 1.0L},
                    RoundingCase{"tie to even, up", 1.0L + 0x3p-40L, 1.0L + 0x1p-38L},
                    RoundingCase{"just above a tie", 1.0L + 0x1p-40L + 0x1p-63L, 1.0L + 0x1p-39L},
                    RoundingCase{"just below a tie", 1.0L + 0x1p-40L - 0x1p-63L, 1.0L},
                    RoundingCase{"carry into the exponent", 2.0L - 0x1p-41L, 2.0L},
                    RoundingCase{"negative ties like positive", -(1.0L + 0x3p-40L), -(1.0L + 0x1p-38L)},
                    RoundingCase{"smallest magnitude kept", 0x1p-128L, 0x1p-128L},
                    RoundingCase{"below the smallest becomes 0", 0x1p-129L, 0.0L},
                    RoundingCase{"denormal becomes 0", ComposeExtended(false, -16400, 0x8000000000000000ull), 0.0L},
                    RoundingCase{"1.65 lies just below", 1.65L, 0x1.a666666666p0L}));

// Sums are made in Extended and rounded when stored again. 1200 needs 11 bits of the 40, so
// nothing is lost.
TEST(Real6Rounding, WholeDegreeAnglesAreExact) {
  Real6 angle{90.0L};
  angle = Real6{Extended(angle) + 1};
  EXPECT_EQ(static_cast<Extended>(angle), 91.0L);
  for (int degrees = 0; degrees <= 1200; ++degrees)
    EXPECT_EQ(static_cast<Extended>(Real6(Extended(degrees))), Extended(degrees));
}

struct TruncCase {
  Extended value;
  std::int16_t expected;
};

// The low 16 bits are read as signed: 46339.4 truncates to 46339, and 46339 - 65536 = -19197. From
// the other side, -32769 wraps to 32767.
class TruncToInt16Cases : public testing::TestWithParam<TruncCase> {};

TEST_P(TruncToInt16Cases, TruncatesTowardsZeroAndKeepsTheLow16Bits) {
  EXPECT_EQ(TruncToInt16(GetParam().value), GetParam().expected);
}

// Beyond the signed 32-bit range the co-processor stores its integer indefinite, 80000000h,
// whose low 16 bits are 0: so is every value from 2^31 on, not only those whose low bits are.
INSTANTIATE_TEST_SUITE_P(Values, TruncToInt16Cases,
                         testing::Values(TruncCase{49.9L, 49}, TruncCase{-49.9L, -49}, TruncCase{0.999L, 0},
                                         TruncCase{-0.999L, 0}, TruncCase{32767.9L, 32767}, TruncCase{32768.5L, -32768},
                                         TruncCase{46339.4L, -19197}, TruncCase{-32769.0L, 32767},
                                         TruncCase{65536.0L, 0}, TruncCase{2147483647.5L, -1},
                                         TruncCase{-2147483648.5L, 0}, TruncCase{2147483648.0L, 0},
                                         TruncCase{3000000000.5L, 0}, TruncCase{1e12L, 0}));

// The results reach both ends of the 16-bit range. -32767 is the lowest number that can be
// negated, as -32768 has no positive counterpart.
TEST(CheckedArithmetic, InRangeResultsPass) {
  EXPECT_EQ(CheckedAdd(32607, 160, "Here"), 32767);
  EXPECT_EQ(CheckedAdd(-32768, 0, "Here"), -32768);
  EXPECT_EQ(CheckedSub(-32767, 1, "Here"), -32768);
  EXPECT_EQ(CheckedNeg(-32767, "Here"), 32767);
  EXPECT_EQ(CheckedNeg(20, "Here"), -20);
}

// Each result lies one step outside the range: 32768, -32769 and 32768. The DeathTest suffix makes
// GoogleTest run this suite ahead of the ordinary ones.
TEST(CheckedArithmeticDeathTest, OverflowEndsWithRuntimeError215NamingTheRoutine) {
  EXPECT_RUNTIME_ERROR_215(CheckedAdd(32767, 1, "ClipPoint"), "ClipPoint");
  EXPECT_RUNTIME_ERROR_215(CheckedSub(-32768, 1, "ProjectPoint"), "ProjectPoint");
  EXPECT_RUNTIME_ERROR_215(CheckedNeg(-32768, "RunAnimation"), "RunAnimation");
}

// The soft back end has no precision or rounding to set: its sums are checked against MPFR's.
#if !defined(DOTSPHERE_EXTENDED_SOFT)
// One way of setting up the arithmetic: the co-processor's precision and rounding control, or
// the precision and rounding that the MPFR back end gives every operation.
struct ArithmeticSetting {
  const char* what;
#if defined(DOTSPHERE_EXTENDED_MPFR)
  mpfr_prec_t precision;
  mpfr_rnd_t rounding;
#else
  ControlWord precision;
  ControlWord rounding;
#endif
  // Whether the start-up check is expected to accept this setting.
  bool right;
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the struct's
// raw bytes.
void PrintTo(const ArithmeticSetting& setting, std::ostream* out) { *out << setting.what; }

#if defined(DOTSPHERE_EXTENDED_MPFR)
// The setting travels as arguments, so there is no state to put back.
bool CheckPassesWith(const ArithmeticSetting& setting) {
  return SumsRoundAsExtended(setting.precision, setting.rounding);
}
#else
// The real start-up check, with the control word loaded (fldcw) just for the call.
bool CheckPassesWith(const ArithmeticSetting& setting) {
  const ControlWord saved = GetControlWord();
  // The old fields are cleared first because 24 bits and round-to-nearest are coded as 0 and would
  // otherwise leave the old bits standing. From 0x037F, 53 bits rounding up gives 0x007F | 0x0200
  // | 0x0800 = 0x0A7F.
  SetControlWord(static_cast<ControlWord>((saved & ~PrecisionAndRounding) | setting.precision | setting.rounding));
  const bool passes = ExtendedArithmeticWorks();
  // Restored before returning, so that the comparison and the tests after it run with the usual
  // arithmetic.
  SetControlWord(saved);
  return passes;
}
#endif

class StartUpCheck : public testing::TestWithParam<ArithmeticSetting> {};

TEST_P(StartUpCheck, PassesOnlyForSixtyFourBitsRoundedToNearest) {
  EXPECT_EQ(CheckPassesWith(GetParam()), GetParam().right) << GetParam().what;
}

#if defined(DOTSPHERE_EXTENDED_MPFR)
// 63 and 65 bits are the nearest neighbours of the right precision: the check must refuse too much
// precision as well as too little.
INSTANTIATE_TEST_SUITE_P(Settings, StartUpCheck,
                         testing::Values(ArithmeticSetting{"64 bits, to nearest", 64, MPFR_RNDN, true},
                                         ArithmeticSetting{"the back end's own", ExtendedPrecision, ExtendedRounding,
                                                           true},
                                         ArithmeticSetting{"53 bits", 53, MPFR_RNDN, false},
                                         ArithmeticSetting{"24 bits", 24, MPFR_RNDN, false},
                                         ArithmeticSetting{"63 bits", 63, MPFR_RNDN, false},
                                         ArithmeticSetting{"65 bits", 65, MPFR_RNDN, false},
                                         ArithmeticSetting{"113 bits", 113, MPFR_RNDN, false},
                                         ArithmeticSetting{"rounding up", 64, MPFR_RNDU, false},
                                         ArithmeticSetting{"rounding down", 64, MPFR_RNDD, false},
                                         ArithmeticSetting{"rounding towards zero", 64, MPFR_RNDZ, false},
                                         ArithmeticSetting{"rounding away from zero", 64, MPFR_RNDA, false}));
#else
// The control word offers no 63 or 65 bits, so 53 and 24 stand for the wrong precisions here. The
// last case gets both fields wrong at once.
INSTANTIATE_TEST_SUITE_P(Settings, StartUpCheck,
                         testing::Values(ArithmeticSetting{"64 bits, to nearest", Precision64, RoundNearest, true},
                                         ArithmeticSetting{"53 bits", Precision53, RoundNearest, false},
                                         ArithmeticSetting{"24 bits", Precision24, RoundNearest, false},
                                         ArithmeticSetting{"rounding up", Precision64, RoundUp, false},
                                         ArithmeticSetting{"rounding down", Precision64, RoundDown, false},
                                         ArithmeticSetting{"rounding towards zero", Precision64, RoundTowardsZero,
                                                           false},
                                         ArithmeticSetting{"53 bits, rounding up", Precision53, RoundUp, false}));
#endif

// Runs `body` with the arithmetic set up wrongly: the co-processor rounding to 53 bits, or
// MPFR's exponent range too narrow for the small steps.
template <typename Body>
auto WithWrongPrecision(Body body) {
#if defined(DOTSPHERE_EXTENDED_MPFR)
  const mpfr_exp_t saved = mpfr_get_emin();
  // Results too small for the raised minimum now underflow, although precision and rounding are
  // still right.
  mpfr_set_emin(-10);
  // `body` must return a value: it is kept here while the old setting goes back.
  const auto result = body();
  mpfr_set_emin(saved);
#else
  const ControlWord saved = GetControlWord();
  // Only the precision field changes, and rounding stays as loaded: 0x037F becomes 0x027F.
  SetControlWord(static_cast<ControlWord>((saved & ~Precision64) | Precision53));
  const auto result = body();
  SetControlWord(saved);
#endif
  return result;
}

// The first line shows that the failure in the second comes from the changed setting and not from
// the machine.
TEST(Coprocessor, CheckPassesWithFullPrecisionAndFailsWithout) {
  EXPECT_TRUE(ExtendedArithmeticWorks());
  EXPECT_FALSE(WithWrongPrecision([] { return ExtendedArithmeticWorks(); }));
}

// The argument is an unknown option on purpose. With stderr empty and only the co-processor
// message on stdout, the numeric check must have come before any complaint about the option.
TEST(Coprocessor, MissingPrecisionStopsTheProgramBeforeAnythingElse) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::array<const char*, 1> arguments{"--no-such-option"};
  // The whole command line runs under the wrong setting, which is undone before the captured
  // output is read.
  const int status = WithWrongPrecision([&] { return app::RunCommandLine(arguments); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Numeric co-processor required\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status, platform::ExitNoCoprocessor);
}
#endif

}  // namespace
}  // namespace dotsphere
