/*
 * Precomputes, for each axis, which frame pixel an output pixel copies and which run of output
 * pixels a frame pixel fills. Map builds both tables in the constructors; Row reads the first to
 * produce pixels, and Reach reads the second to turn a frame rectangle into an output rectangle.
 */
#include "host/picture/pixel_repeater.hpp"

#include <algorithm>
#include <cstring>

namespace dotsphere::host {

PixelRepeater::PixelRepeater()
    : width_(platform::ScreenWidth),
      height_(platform::ScreenHeight),
      picture_{0, 0, platform::ScreenWidth, platform::ScreenHeight} {
  Map(width_, 0, width_, platform::ScreenWidth, columnSource_, columnSpans_);
  Map(height_, 0, height_, platform::ScreenHeight, rowSource_, rowSpans_);
}

// The picture is laid out from the clamped sizes, which relies on width_ and height_ being
// declared before picture_.
PixelRepeater::PixelRepeater(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      picture_(LayoutPicture(width_, height_, Aspect::Original).picture) {
  Map(width_, picture_.x, picture_.width, platform::ScreenWidth, columnSource_, columnSpans_);
  Map(height_, picture_.y, picture_.height, platform::ScreenHeight, rowSource_, rowSpans_);
}

// Since s never falls as d grows, the outputs of one frame pixel form a single run. With 320
// columns enlarged to 480, outputs 0 to 5 take columns 0, 1, 1, 2, 3, 3. Reduced to 160, they take
// 1, 3, 5 and so on, and the skipped columns keep an empty span, where first equals end.
void PixelRepeater::Map(int outputSize, int offset, int pictureSize, int sourceSize, std::vector<int>& source,
                        std::vector<Span>& spans) {
  source.assign(static_cast<std::size_t>(outputSize), -1);
  spans.assign(static_cast<std::size_t>(sourceSize), Span{});
  for (int d = 0; d < pictureSize; ++d) {
    // The frame pixel under the centre of output pixel d, so that the repeats are spread evenly.
    const auto s = static_cast<int>((2LL * d + 1) * sourceSize / (2LL * pictureSize));
    const int at = offset + d;
    source[static_cast<std::size_t>(at)] = s;
    Span& span = spans[static_cast<std::size_t>(s)];
    if (span.first == span.end) span.first = at;
    span.end = at + 1;
  }
}

PixelRect PixelRepeater::Reach(const PixelRect& source) const {
  // Output pixels follow the frame's order, so a range reaches from the first output pixel of
  // its first reaching pixel to the end of its last one.
  const auto reach = [](const std::vector<Span>& spans, int first, int end) {
    Span total;
    for (int s = std::max(first, 0); s < std::min(end, static_cast<int>(spans.size())); ++s) {
      const Span& span = spans[static_cast<std::size_t>(s)];
      if (span.first == span.end) continue;
      if (total.first == total.end) total.first = span.first;
      total.end = span.end;
    }
    return total;
  };
  const Span across = reach(columnSpans_, source.x, source.x + source.width);
  const Span down = reach(rowSpans_, source.y, source.y + source.height);
  if (across.first == across.end || down.first == down.end) return {};
  return {across.first, down.first, across.end - across.first, down.end - down.first};
}

// y must be below Height() and x + count at most Width(); neither is checked. Border rows and
// columns, marked -1, come out as index 0.
void PixelRepeater::Row(platform::FramePixels frame, int y, int x, int count, std::uint8_t* out) const {
  const int row = rowSource_[static_cast<std::size_t>(y)];
  if (row < 0) {
    std::memset(out, 0, static_cast<std::size_t>(count));
    return;
  }
  const std::uint8_t* line = frame.data() + platform::RowOffset(row);
  const int* columns = columnSource_.data() + x;
  for (int i = 0; i < count; ++i) out[i] = columns[i] < 0 ? 0 : line[columns[i]];
}

}  // namespace dotsphere::host
