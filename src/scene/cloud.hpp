#pragma once
// The random model: 201 points on a sphere, each the fixed point (50, 50, 50) turned
// through three random whole-degree angles.

#include <cstdint>

#include "platform/platform.hpp"

namespace dotsphere {

extern std::uint32_t RandomSeed;

// The seed a time of day gives: (seconds * 256 + hundredths) * 65536 + hours * 256 + minutes.
std::uint32_t SeedFromTime(const platform::TimeOfDay& time);

void SeedRandom();
std::uint16_t RandomBelow(std::uint16_t n);
void BuildCloud();

}  // namespace dotsphere
