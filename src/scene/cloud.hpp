#pragma once
// The random model: 201 points on a sphere, each the fixed point (50, 50, 50) turned
// through three random whole-degree angles.

#include <cstdint>

namespace dotsphere {

extern std::uint32_t RandomSeed;

void SeedRandom();
std::uint16_t RandomBelow(std::uint16_t n);
void BuildCloud();

}  // namespace dotsphere
