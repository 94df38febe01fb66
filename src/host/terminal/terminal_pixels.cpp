#include "host/terminal/terminal_pixels.hpp"

#include <algorithm>
#include <cstring>

namespace dotsphere::host {

PixelPlacement FitPixels(const TerminalSize& terminal, Aspect aspect, int maxWidth) {
  PixelPlacement placement;
  if (terminal.columns <= 0 || terminal.rows <= 1 || terminal.pixelWidth <= 0 || terminal.pixelHeight <= 0)
    return placement;
  const int cellWidth = terminal.pixelWidth / terminal.columns;
  const int cellHeight = terminal.pixelHeight / terminal.rows;
  if (cellWidth <= 0 || cellHeight <= 0) return placement;
  const int width = terminal.columns * cellWidth;
  const int height = (terminal.rows - 1) * cellHeight;
  const WindowLayout layout = LayoutPicture(std::min(width, maxWidth), height, aspect);
  if (layout.picture.width <= 0 || layout.picture.height <= 0) return placement;
  const int x = (width - layout.picture.width) / 2;
  const int y = (height - layout.picture.height) / 2;
  placement.column = x / cellWidth;
  placement.offsetX = x % cellWidth;
  placement.row = y / cellHeight;
  placement.offsetY = y % cellHeight;
  placement.width = layout.picture.width;
  placement.height = layout.picture.height;
  return placement;
}

void PixelScaler::Configure(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = SpreadSpans(platform::ScreenWidth, width_);
  rows_ = SpreadSpans(platform::ScreenHeight, height_);
}

namespace {

// The output pixels [first, end) whose spans meet source pixels [from, to).
Span Reached(const std::vector<Span>& spans, int from, int to) {
  const auto first =
      std::partition_point(spans.begin(), spans.end(), [&](const Span& span) { return span.end <= from; });
  const auto end = std::partition_point(first, spans.end(), [&](const Span& span) { return span.first < to; });
  return {static_cast<int>(first - spans.begin()), static_cast<int>(end - spans.begin())};
}

}  // namespace

void PixelScaler::Scale(platform::FramePixels frame, std::vector<std::uint8_t>& out) const {
  ScaleArea(frame, {0, 0, width_, height_}, out);
}

void PixelScaler::ScaleArea(platform::FramePixels frame, const PixelRect& area, std::vector<std::uint8_t>& out) const {
  const std::array<int, 256>& luminance = LuminanceTable();
  out.resize(static_cast<std::size_t>(area.width) * area.height);
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::uint8_t* line = out.data() + static_cast<std::size_t>(y - area.y) * area.width;
    if (y > area.y && rows_[y] == rows_[y - 1]) {
      std::memcpy(line, line - area.width, static_cast<std::size_t>(area.width));
      continue;
    }
    for (int x = area.x; x < area.x + area.width; ++x) {
      std::uint8_t brightest = 0;
      for (int sourceY = rows_[y].first; sourceY < rows_[y].end; ++sourceY) {
        const std::uint8_t* source = frame.data() + platform::RowOffset(sourceY);
        for (int sourceX = columns_[x].first; sourceX < columns_[x].end; ++sourceX)
          if (luminance[source[sourceX]] > luminance[brightest]) brightest = source[sourceX];
      }
      line[x - area.x] = brightest;
    }
  }
}

PixelRect PixelScaler::Reach(const PixelRect& source) const {
  const Span across = Reached(columns_, source.x, source.x + source.width);
  const Span down = Reached(rows_, source.y, source.y + source.height);
  if (across.end <= across.first || down.end <= down.first) return {};
  return {across.first, down.first, across.end - across.first, down.end - down.first};
}

}  // namespace dotsphere::host
