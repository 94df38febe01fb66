/*
 * Fits the picture's shape into an output area, in whole pixels throughout. LayoutPicture centres
 * the largest picture that fits and counts how many whole times the screen goes into it;
 * InitialWindowSize works the other way, from a scale to a window of that shape.
 */
#include "host/window_layout.hpp"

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

int RoundedQuotient(int numerator, int denominator) { return (numerator + denominator / 2) / denominator; }

}  // namespace

WindowLayout LayoutPicture(int outputWidth, int outputHeight, Aspect aspect) {
  const Shape shape = PictureShape(aspect);
  WindowLayout layout;
  if (outputWidth <= 0 || outputHeight <= 0) return layout;
  PixelRect& picture = layout.picture;
  // Cross-multiplied to compare the shapes without dividing: 1920x1080 at 4:3 gives 5760 > 4320,
  // so the height is the limit and the picture is 1440x1080 at x = 240.
  if (outputWidth * shape.height <= outputHeight * shape.width) {
    picture.width = outputWidth;
    picture.height = RoundedQuotient(outputWidth * shape.height, shape.width);
  } else {
    picture.height = outputHeight;
    picture.width = RoundedQuotient(outputHeight * shape.width, shape.height);
  }
  picture.x = (outputWidth - picture.width) / 2;
  picture.y = (outputHeight - picture.height) / 2;
  // Held at 1 when the picture is smaller than the screen.
  layout.factorX = std::max(1, picture.width / platform::ScreenWidth);
  layout.factorY = std::max(1, picture.height / platform::ScreenHeight);
  return layout;
}

PixelRect InitialWindowSize(int scale, Aspect aspect) {
  const Shape shape = PictureShape(aspect);
  const int width = scale * platform::ScreenWidth;
  return {0, 0, width, RoundedQuotient(width * shape.height, shape.width)};
}

}  // namespace dotsphere::host
