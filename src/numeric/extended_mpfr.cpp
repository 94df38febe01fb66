#include "numeric/extended.hpp"

namespace dotsphere {

const Extended PiOver180 = ComposeExtended(false, -6, 0x8EFA351294E9C8AEull);

Extended Sin(const Extended& x) {
  Extended result;
  mpfr_sin(result.get(), x.get(), ExtendedRounding);
  return result;
}

Extended Cos(const Extended& x) {
  Extended result;
  mpfr_cos(result.get(), x.get(), ExtendedRounding);
  return result;
}

DecomposedExtended Decompose(const Extended& value) {
  const bool negative = mpfr_signbit(value.get()) != 0;
  if (!mpfr_regular_p(value.get())) return {negative, -16383, 0};
  // The limbs hold the significand, most significant limb last, its top bit set.
  const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(value.get()));
  constexpr int LimbCount = (ExtendedPrecision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  std::uint64_t significand = 0;
  for (int i = LimbCount - 1; i >= 0; --i) significand = (significand << (GMP_NUMB_BITS % 64)) | limbs[i];
  const int exponent = static_cast<int>(mpfr_get_exp(value.get())) - 1;  // MPFR: m in [0.5, 1)
  if (exponent < -16382) return {negative, -16383, 0};
  return {negative, exponent, significand};
}

Extended ComposeExtended(bool negative, int exponent, std::uint64_t significand) {
  Extended result;
  mpfr_set_uj_2exp(result.get(), significand, exponent - 63, ExtendedRounding);
  if (negative) mpfr_neg(result.get(), result.get(), ExtendedRounding);
  return result;
}

Extended NotANumber() {
  Extended result;
  mpfr_set_nan(result.get());
  return result;
}

bool SumsRoundAsExtended(mpfr_prec_t precision, mpfr_rnd_t rounding) {
  // Run once at start-up, so these may allocate.
  mpfr_t one, lastBit, halfLastBit, twoLastBits, withLastBit, tieDown, tieUp, evenAbove;
  mpfr_inits2(precision, one, lastBit, halfLastBit, twoLastBits, withLastBit, tieDown, tieUp, evenAbove,
              static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(one, 1, rounding);
  mpfr_set_ui_2exp(lastBit, 1, -63, rounding);
  mpfr_set_ui_2exp(halfLastBit, 1, -64, rounding);
  mpfr_set_ui_2exp(twoLastBits, 1, -62, rounding);
  // 1 + 2^-63 keeps its last bit; 1 + 2^-64 ties down to the even 1; (1 + 2^-63) + 2^-64 ties up
  // to the even 1 + 2^-62. Fewer bits lose the first sum, more keep the second exact, and any directed rounding breaks
  // a tie.
  mpfr_add(withLastBit, one, lastBit, rounding);
  mpfr_add(tieDown, one, halfLastBit, rounding);
  mpfr_add(tieUp, withLastBit, halfLastBit, rounding);
  mpfr_add(evenAbove, one, twoLastBits, rounding);
  const bool works = !mpfr_equal_p(withLastBit, one) && mpfr_equal_p(tieDown, one) && mpfr_equal_p(tieUp, evenAbove);
  mpfr_clears(one, lastBit, halfLastBit, twoLastBits, withLastBit, tieDown, tieUp, evenAbove,
              static_cast<mpfr_ptr>(nullptr));
  return works;
}

bool ExtendedArithmeticWorks() {
  // The exponent range must reach as far as the co-processor's, or small steps vanish.
  if (mpfr_get_emin() > -16382 || mpfr_get_emax() < 16384) return false;
  return SumsRoundAsExtended(ExtendedPrecision, ExtendedRounding);
}

const char* ExtendedBackendName() { return "MPFR"; }

}  // namespace dotsphere
