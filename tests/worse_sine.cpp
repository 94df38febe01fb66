// Preloaded into the program in place of the maths library's sine: a sine right only to single
// precision, as a poor emulator or library might give. The start-up check must refuse it.

#if defined(DOTSPHERE_EXTENDED_MPFR)
#include <mpfr.h>

#include <cmath>

extern "C" int mpfr_sin(mpfr_ptr result, mpfr_srcptr x, mpfr_rnd_t rounding) {
  return mpfr_set_flt(result, std::sin(mpfr_get_flt(x, MPFR_RNDN)), rounding);
}
#else
// Declared here rather than from <cmath>, which declares sinl itself.
extern "C" float sinf(float x);

extern "C" long double sinl(long double x) { return sinf(static_cast<float>(x)); }
#endif
