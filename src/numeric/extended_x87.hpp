#pragma once
// The x87 back end: the 80-bit long double is the co-processor's own format. Its precision is
// per thread, and Windows starts every thread but the first at 53 bits: the picture is computed
// on the thread whose setting the start-up check has seen, and on no other.

#include <cfloat>

#if LDBL_MANT_DIG != 64
#error "the x87 back end needs a long double with a 64-bit significand; configure with -DDOTSPHERE_BACKEND=mpfr"
#endif

namespace dotsphere {

using Extended = long double;

}  // namespace dotsphere
