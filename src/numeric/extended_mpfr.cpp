#include "numeric/extended.hpp"

namespace dotsphere {

const Extended PiOver180 = ComposeExtended(false, -6, 0x8EFA351294E9C8AEull);

Extended Sin(const Extended& x) {
  Extended result;
  mpfr_sin(result.get(), x.get(), MPFR_RNDN);
  return result;
}

Extended Cos(const Extended& x) {
  Extended result;
  mpfr_cos(result.get(), x.get(), MPFR_RNDN);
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
  mpfr_set_uj_2exp(result.get(), significand, exponent - 63, MPFR_RNDN);
  if (negative) mpfr_neg(result.get(), result.get(), MPFR_RNDN);
  return result;
}

bool ExtendedArithmeticWorks() {
  // The exponent range must reach as far as the co-processor's, or small steps vanish.
  if (mpfr_get_emin() > -16382 || mpfr_get_emax() < 16384) return false;
  const Extended one = 1;
  const Extended lastBit = ComposeExtended(false, -63, std::uint64_t{1} << 63);
  const Extended halfLastBit = ComposeExtended(false, -64, std::uint64_t{1} << 63);
  const Extended withLastBit = one + lastBit;
  return mpfr_get_prec(one.get()) == ExtendedPrecision && withLastBit != one && one + halfLastBit == one &&
         withLastBit + halfLastBit == one + ComposeExtended(false, -62, std::uint64_t{1} << 63);
}

const char* ExtendedBackendName() { return "MPFR"; }

}  // namespace dotsphere
