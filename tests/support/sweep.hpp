#pragma once
// The stream that dotsphere_sweep writes, shared with the test that compares two of them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace dotsphere::sweep {

// Every whole-degree angle the program can use: the cloud's 0-359 and the animation's three
// angles over 400 frames (90-489, 0-1197, 0-798).
inline constexpr int AngleCount = 1200;
inline constexpr int CoordinateLimit = 86;  // every coordinate before projection is within +-86
inline constexpr int RadiusSquared = 7500;  // a rotation never lengthens (50, 50, 50)

struct Pair {
  std::int16_t u;
  std::int16_t v;
};

// Every integer pair that any stage of RotatePoint can see, in a fixed order.
inline std::vector<Pair> RotationInputs() {
  std::vector<Pair> pairs;
  for (int u = -CoordinateLimit; u <= CoordinateLimit; ++u)
    for (int v = -CoordinateLimit; v <= CoordinateLimit; ++v)
      if (u * u + v * v <= RadiusSquared) pairs.push_back({static_cast<std::int16_t>(u), static_cast<std::int16_t>(v)});
  return pairs;
}

// Per angle: the stored radian angle (6 bytes), then its sine and cosine, each as sign (1),
// exponent (2) and significand (8); then uOut and vOut for every rotation input.
inline constexpr int TrigBytes = 11;
inline constexpr int AngleHeaderBytes = 6 + 2 * TrigBytes;

// The projection stream starts with the number of distinct Distance values the frame loop
// transforms with (2 bytes) and those values (2 bytes each), in the order the loop meets them;
// then per Distance and depth z: the stored factor (6 bytes), then the scaled coordinate for
// every coordinate from -86 to 86.
inline constexpr int ScaledCount = 2 * CoordinateLimit + 1;

// Every number in the streams is little-endian, whatever the machine that wrote it, so that the
// streams of any two machines compare byte for byte.
template <class Integer>
void StoreLittleEndian(Integer value, unsigned char* out) {
  auto bits = static_cast<std::make_unsigned_t<Integer>>(value);
  for (std::size_t i = 0; i < sizeof(Integer); ++i) {
    out[i] = static_cast<unsigned char>(bits & 0xFFu);
    bits = static_cast<decltype(bits)>(bits >> 8);
  }
}

// Turns numbers read from a stream byte for byte into this machine's values.
template <class Integer, std::size_t Extent>
void FromLittleEndian(std::span<Integer, Extent> values) {
  for (Integer& value : values) {
    unsigned char bytes[sizeof(Integer)];
    std::memcpy(bytes, &value, sizeof bytes);
    std::make_unsigned_t<Integer> bits = 0;
    for (std::size_t i = sizeof(Integer); i-- > 0;) bits = static_cast<decltype(bits)>(bits << 8 | bytes[i]);
    value = static_cast<Integer>(bits);
  }
}

}  // namespace dotsphere::sweep
