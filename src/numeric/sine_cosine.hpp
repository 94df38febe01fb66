#pragma once
// Sine and cosine in extended precision, from the arithmetic alone, so that every back end but
// the independent check gives the same bits: maths libraries differ (mingw's sinl and cosl are
// the co-processor's fsin and fcos, which reduce the argument with a 66-bit pi and lose up to
// thirty bits next to multiples of pi/2, exactly where the animation's quarter turns sit), and
// a host without the x87 has none at all. Within one unit in the last place for |x| below
// 65 535 quarter turns (about 102 942); NaN from there on, which the start-up check refuses
// rather than drawing with a wrong value.

#include "numeric/extended.hpp"

namespace dotsphere {

Extended SineOfExtended(const Extended& x);
Extended CosineOfExtended(const Extended& x);

}  // namespace dotsphere
