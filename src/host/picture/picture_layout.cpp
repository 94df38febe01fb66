/*
 * Fits the picture's shape into a given area using integers only. LayoutPicture does the fitting
 * and centring for a window of known size; FittedWindow picks that size beforehand, trying
 * InitialWindowSize at falling scales and falling back on LayoutPicture when none fits.
 */
#include "host/picture/picture_layout.hpp"

#include <algorithm>

#include "platform/platform.hpp"

namespace dotsphere::host {

namespace {

struct Shape {
  int width;
  int height;
};

constexpr Shape PictureShape(Aspect aspect) {
  return aspect == Aspect::Original ? Shape{4, 3} : Shape{platform::ScreenWidth, platform::ScreenHeight};
}

// Rounds to nearest for a numerator of zero or more: 5/3 gives 2 and 4/3 gives 1.
int RoundedQuotient(int numerator, int denominator) { return (numerator + denominator / 2) / denominator; }

}  // namespace

WindowLayout LayoutPicture(int outputWidth, int outputHeight, Aspect aspect) {
  const Shape shape = PictureShape(aspect);
  WindowLayout layout;
  if (outputWidth <= 0 || outputHeight <= 0) return layout;
  PixelRect& picture = layout.picture;
  // Compares the two shapes by cross-multiplying, to find which side limits the picture. At 4:3 in
  // 1000x600, 3000 exceeds 2400, so height limits: 800x600 at x 100, with factors 2 and 3.
  if (outputWidth * shape.height <= outputHeight * shape.width) {
    picture.width = outputWidth;
    picture.height = RoundedQuotient(outputWidth * shape.height, shape.width);
  } else {
    picture.height = outputHeight;
    picture.width = RoundedQuotient(outputHeight * shape.width, shape.height);
  }
  picture.x = (outputWidth - picture.width) / 2;
  picture.y = (outputHeight - picture.height) / 2;
  layout.factorX = std::max(1, picture.width / platform::ScreenWidth);
  layout.factorY = std::max(1, picture.height / platform::ScreenHeight);
  return layout;
}

PixelRect InitialWindowSize(int scale, Aspect aspect) {
  const Shape shape = PictureShape(aspect);
  const int width = scale * platform::ScreenWidth;
  return {0, 0, width, RoundedQuotient(width * shape.height, shape.width)};
}

PixelRect FittedWindow(int scale, Aspect aspect, const PixelRect& usable) {
  PixelRect window = InitialWindowSize(1, aspect);
  // For 4:3 and scale 4 in 1280x900, 1280x960 is too tall and 960x720 is taken.
  for (int s = scale; s >= 1; --s) {
    const PixelRect candidate = InitialWindowSize(s, aspect);
    if (candidate.width <= usable.width && candidate.height <= usable.height) {
      window = candidate;
      break;
    }
  }
  if (window.width > usable.width || window.height > usable.height) {
    const PixelRect picture = LayoutPicture(usable.width, usable.height, aspect).picture;
    // An empty usable area yields a 0x0 picture, but the window stays at least 1x1.
    window.width = std::max(picture.width, 1);
    window.height = std::max(picture.height, 1);
  }
  window.x = usable.x + (usable.width - window.width) / 2;
  window.y = usable.y + (usable.height - window.height) / 2;
  return window;
}

}  // namespace dotsphere::host
