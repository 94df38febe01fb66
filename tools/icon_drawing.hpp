#pragma once
// The program's icon, drawn from a real frame of the animation: the sphere of one frame, cut
// square and drawn as round dots in their palette colours on a black tile with rounded corners.
// The programs' icons and the web page's are drawn by it alike.

#include <cstdint>
#include <vector>

#include "host/picture/palette.hpp"

namespace dotsphere::icon {

struct Dot {
  double x;  // within the square of dots, 0 to 1 from the left
  double y;  // 0 to 1 from the top
  host::Rgb8 colour;
};

// Where the square of dots sits on the tile, and the tile's rounded corners, as fractions of
// the icon's side.
inline constexpr double Margin = 0.12;
inline constexpr double CornerRadius = 0.18;

// The lit pixels of the icon's frame, dimmest first so that the bright ones are drawn over them.
std::vector<Dot> IconDots();

// A dot's radius at `size` pixels, as a fraction of the side.
double DotRadius(int size);

// RGBA rows, top first, `size` pixels square.
std::vector<std::uint8_t> RenderIcon(const std::vector<Dot>& dots, int size);

}  // namespace dotsphere::icon
