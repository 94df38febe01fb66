// Preloaded into the MPFR program in place of MPFR's sine: a sine right only to single
// precision, as a poor emulator or library might give. The start-up check must refuse it.

#include <mpfr.h>

#include <cmath>

extern "C" int mpfr_sin(mpfr_ptr result, mpfr_srcptr x, mpfr_rnd_t rounding) {
  return mpfr_set_flt(result, std::sin(mpfr_get_flt(x, MPFR_RNDN)), rounding);
}
