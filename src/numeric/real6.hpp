#pragma once
// The 6-byte real in which every real variable is held between steps: 40 significant
// bits, exponent biased by 129. Arithmetic happens in Extended; storing rounds.

#include <array>
#include <cstdint>

#include "numeric/extended.hpp"

namespace dotsphere {

class Real6 {
 public:
  using Bytes = std::array<std::uint8_t, 6>;

  constexpr Real6() = default;

  // Rounds to the nearest Real6 (ties to even); magnitudes below 2^-128 become 0.
  // The magnitude must stay below 2^127, which every value of this system does.
  explicit Real6(const Extended& value);

  static Real6 FromBytes(const Bytes& bytes);
  Bytes ToBytes() const;

  // Widening is exact, so a Real6 may take part in any Extended expression.
  operator Extended() const { return Extended(value_); }

 private:
  // Every Real6 value is a double exactly: 40 bits fit its 53, its exponent range covers ours.
  double value_ = 0.0;
};

}  // namespace dotsphere
