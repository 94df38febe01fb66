#pragma once
// Sixel images of the picture: 16 colour registers, black and the 15 greys the animation
// draws with, which even a VT340's 16 registers hold.

#include <cstdint>
#include <span>
#include <string>

#include "host/picture/palette.hpp"

namespace dotsphere::host {

inline constexpr int SixelRegisters = 16;

// The register a palette index is drawn with: 0 for black, 1-15 for the greys 17-31, the
// nearest of them by brightness for any other index.
int SixelRegister(std::uint8_t index);
// The colour a register is defined as.
Rgb8 SixelRegisterColour(int reg);

// A whole sixel image of `pixels` (palette indices, row by row), every pixel painted, at 1:1
// pixel shape. Ends with the string terminator.
void AppendSixelImage(std::span<const std::uint8_t> pixels, int width, int height, std::string& out);

}  // namespace dotsphere::host
