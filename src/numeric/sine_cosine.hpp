#pragma once
// Sine and cosine of an 80-bit long double, for maths libraries whose sinl and cosl are the
// co-processor's own fsin and fcos: those reduce the argument with a 66-bit pi and lose up to
// thirty bits next to multiples of pi/2, exactly where the animation's quarter turns sit.
// Within one unit in the last place for |x| below 65 535 quarter turns (about 102 942); NaN from
// there on, which the start-up check refuses rather than drawing with a wrong value.

namespace dotsphere {

long double SineOfExtended(long double x);
long double CosineOfExtended(long double x);

}  // namespace dotsphere
