#pragma once
// The default VGA palette, as 6-bit DAC levels, and its expansion to 8-bit colour.

#include <array>
#include <cstddef>
#include <cstdint>

namespace dotsphere::host {

struct DacLevels {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

extern const std::array<DacLevels, 256> DefaultPalette;

struct Rgb8 {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// A 6-bit level scaled to 0-255, rounded to nearest.
constexpr std::uint8_t ExpandDacLevel(std::uint8_t level) { return static_cast<std::uint8_t>((level * 255 + 31) / 63); }

constexpr Rgb8 ExpandDacLevels(DacLevels levels) {
  return {ExpandDacLevel(levels.red), ExpandDacLevel(levels.green), ExpandDacLevel(levels.blue)};
}

// The default palette in 8-bit colour, expanded once.
const std::array<Rgb8, 256>& DefaultColours();

inline Rgb8 DefaultColour(std::uint8_t index) { return DefaultColours()[index]; }

// The default palette in some library's own colour record: `make` turns an Rgb8 into one.
template <class Make>
auto DefaultPaletteAs(Make make) {
  std::array<decltype(make(Rgb8{})), 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = make(DefaultColours()[i]);
  return colours;
}

}  // namespace dotsphere::host
