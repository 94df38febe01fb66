#pragma once
// The name of a temporary file, as every system's temporary files make it from random bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dotsphere::platform {

// Short and random, so that it fits beside any legal name and a temporary left by a killed run
// never stands in the way: ".dotsphere-" and, for each byte of `noise`, one of `letters`.
inline std::string TemporaryName(std::span<const unsigned char> noise, std::string_view letters) {
  std::string name = ".dotsphere-";
  for (unsigned char byte : noise) name += letters[byte % letters.size()];
  return name;
}

// Fills `noise` where the system's generator gave nothing, from `seed`: what still differs per
// run (the clock, an address, the process).
inline void NoiseFromSeed(unsigned long long seed, std::span<unsigned char> noise) {
  for (unsigned char& byte : noise) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    byte = static_cast<unsigned char>(seed >> 56);
  }
}

}  // namespace dotsphere::platform
