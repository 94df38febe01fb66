#pragma once
// Sine and cosine checked at start-up against values known to far more than 64 bits, so that an
// emulated co-processor or a less accurate maths library never draws wrong frames silently.

#include <cstdint>
#include <span>

#include "numeric/extended.hpp"

namespace dotsphere {

// An exact value: sign, exponent and significand as DecomposedExtended holds them.
struct ExactParts {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

// A value known to 128 bits: the nearest extended value and the rest, rounded to 64 bits again.
struct KnownValue {
  ExactParts nearest;
  ExactParts rest;
};

// The stored radian angle of a whole number of degrees (40 significant bits), its sine and cosine.
struct TrigReference {
  int degrees;
  ExactParts angle;
  KnownValue sine;
  KnownValue cosine;
};

// Angles the animation uses: quarter turns, where the results sit next to whole numbers and
// depend on the tiny sine or cosine, and the largest angles, up to 1197 degrees (20.9 radians).
std::span<const TrigReference> TrigReferences();

using TrigFunction = Extended (*)(const Extended&);

// True when `sine` and `cosine` are accurate to double precision or better at every known
// angle: relative error at most 2^-53, which a correctly rounded double just meets.
bool SineAndCosineAccurate(TrigFunction sine = Sin, TrigFunction cosine = Cos);

}  // namespace dotsphere
