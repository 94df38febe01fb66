#pragma once
// The window's icon: the program's icon, made at build time from a frame of the animation.

#include <array>
#include <cstddef>
#include <cstdint>

struct SDL_Window;

namespace dotsphere::host {

inline constexpr int WindowIconSize = 64;
inline constexpr std::size_t WindowIconBytes = std::size_t{WindowIconSize} * WindowIconSize * 4;

// RGBA rows, top first.
extern const std::array<std::uint8_t, WindowIconBytes> WindowIconPixels;

// Gives the window its icon; where the window system shows none, nothing changes.
void SetWindowIcon(SDL_Window* window);

}  // namespace dotsphere::host
