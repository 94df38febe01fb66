#pragma once
// Exact frame rates: a recording's timestamps are whole multiples of one frame's duration, so
// the rate is kept as a fraction rather than a double.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"

namespace dotsphere::host {

struct Rational {
  std::int64_t num = 0;
  std::int64_t den = 1;
  friend bool operator==(const Rational&, const Rational&) = default;
};

// The original refresh as recordings state it: 70.086 frames a second.
inline constexpr Rational OriginalRecordingRate{35043, 500};
static_assert(35043.0 / 500.0 - platform::OriginalRefreshRate < 0.0005 &&
                  platform::OriginalRefreshRate - 35043.0 / 500.0 < 0.0005,
              "the original refresh to the thousandth");

// A non-negative decimal such as "70.086" as an exact fraction in lowest terms; digits past
// the 9th after the point are dropped. Nothing for anything else.
std::optional<Rational> ParseDecimalFraction(std::string_view text);

// The fraction closest to `value` whose numerator and denominator are both at most `limit`
// (the value itself when it fits). `value` must be positive.
Rational BoundedFraction(Rational value, std::int64_t limit);

inline double ToDouble(Rational value) { return static_cast<double>(value.num) / static_cast<double>(value.den); }

}  // namespace dotsphere::host
