/*
 * Bounds the differing pixels row by row: memcmp passes over equal rows, and in the others the
 * pixel loop widens left and right.
 */
#include "host/recorders/changed_area.hpp"

#include <algorithm>
#include <cstring>

namespace dotsphere::host {

PixelRect ChangedArea(const std::vector<std::uint8_t>& before, platform::FramePixels now) {
  if (before.empty()) return {0, 0, platform::ScreenWidth, platform::ScreenHeight};
  int left = platform::ScreenWidth, right = -1, top = platform::ScreenHeight, bottom = -1;
  for (int y = 0; y < platform::ScreenHeight; ++y) {
    const std::uint8_t* a = before.data() + platform::RowOffset(y);
    const std::uint8_t* b = now.data() + platform::RowOffset(y);
    if (std::memcmp(a, b, platform::ScreenWidth) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    for (int x = 0; x < platform::ScreenWidth; ++x) {
      if (a[x] == b[x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  // No row differed, so the edges still hold their starting values and would give a negative size.
  if (bottom < 0) return {0, 0, 1, 1};
  // Both edges are included: columns 3 to 5 give width 3.
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace dotsphere::host
