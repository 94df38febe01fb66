#pragma once
// The x87 back end: the 80-bit long double is the co-processor's own format.

#include <cfloat>

#if LDBL_MANT_DIG != 64
#error "the x87 back end needs a long double with a 64-bit significand; configure with -DDOTSPHERE_BACKEND=mpfr"
#endif

namespace dotsphere {

using Extended = long double;

}  // namespace dotsphere
