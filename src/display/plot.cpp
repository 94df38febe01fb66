/*
 * Places a point, whose coordinates count from the middle of the screen, in the frame buffer: (0,
 * 0) becomes column 160, row 100, thus offset 100 * 320 + 160 = 32160.
 */
#include "display/plot.hpp"

#include "numeric/integer.hpp"
#include "platform/platform.hpp"

namespace dotsphere {

namespace {

void PlotPixel(const CloudPoint& p, bool right, bool below) {
  std::int16_t column = CheckedAdd(p.x, 160, "PlotDot");
  if (right) column = CheckedAdd(column, 1, "PlotDot");
  std::int16_t row = CheckedAdd(p.y, 100, "PlotDot");
  if (below) row = CheckedAdd(row, 1, "PlotDot");
  // The offset is unsigned 16-bit and never tested; it always lies inside the 64 KiB window.
  const auto offset = static_cast<std::uint16_t>(row * platform::ScreenWidth + column);
  platform::VideoMemory[offset] = p.colour;
}

}  // namespace

// Size 1 is one pixel, 2 a pair side by side, 3 a two-by-two block; any other size writes nothing.
void PlotDot(CloudPoint p, bool draw) {
  if (!draw) p.colour = 0;
  switch (p.size) {
    case 1:
      PlotPixel(p, false, false);
      break;
    case 2:
      PlotPixel(p, false, false);
      PlotPixel(p, true, false);
      break;
    case 3:
      PlotPixel(p, false, false);
      PlotPixel(p, true, false);
      PlotPixel(p, false, true);
      PlotPixel(p, true, true);
      break;
    default:
      break;
  }
}

}  // namespace dotsphere
