/*
 * Places the picture among a terminal's pixels and scales frames to a given size. FitPixels turns
 * the terminal's size into a cell and an offset within it. PixelScaler works out in Configure
 * which frame columns and rows each output pixel covers, and Scale reuses these spans for every
 * frame; before Configure its output is empty.
 */
#include "host/terminal/terminal_pixels.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace dotsphere::host {

PixelPlacement FitPixels(const TerminalSize& terminal, Aspect aspect, int maxWidth) {
  PixelPlacement placement;
  // One row is too few, as the last is kept free of the picture.
  if (terminal.columns <= 0 || terminal.rows <= 1 || terminal.pixelWidth <= 0 || terminal.pixelHeight <= 0)
    return placement;
  // Rounded down: 1004 pixels over 100 columns make cells of 10, and the 4 left over are not used.
  const int cellWidth = terminal.pixelWidth / terminal.columns;
  const int cellHeight = terminal.pixelHeight / terminal.rows;
  if (cellWidth <= 0 || cellHeight <= 0) return placement;
  const int width = terminal.columns * cellWidth;
  const int height = (terminal.rows - 1) * cellHeight;
  const WindowLayout layout = LayoutPicture(std::min(width, maxWidth), height, aspect);
  if (layout.picture.width <= 0 || layout.picture.height <= 0) return placement;
  // Centred in the full width, not in maxWidth: 1000 pixels with a picture of 645 give x = 177,
  // which at cells of 10 is column 17, offset 7.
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

void PixelScaler::Scale(platform::FramePixels frame, std::vector<std::uint8_t>& out) const {
  const std::array<int, 256>& luminance = LuminanceTable();
  out.resize(static_cast<std::size_t>(width_) * height_);
  // When the picture is at least as wide as the frame, each pixel is one frame column's: the
  // brightest of the frame rows it covers, found once for every column.
  const bool columnsRepeated = width_ >= platform::ScreenWidth;
  std::array<std::uint8_t, platform::ScreenWidth> rowBrightest{};
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* line = out.data() + static_cast<std::size_t>(y) * width_;
    // Rows with the same span look the same, so an enlarged picture copies the line above; the
    // first line has none.
    if (y > 0 && rows_[y] == rows_[y - 1]) {
      std::memcpy(line, line - width_, static_cast<std::size_t>(width_));
      continue;
    }
    if (columnsRepeated) {
      // Starts again from index 0 for each line, or brighter pixels of earlier rows would stay.
      // Brightness is compared through the table, as a higher index need not be brighter.
      rowBrightest.fill(0);
      for (int sourceY = rows_[y].first; sourceY < rows_[y].end; ++sourceY) {
        const std::uint8_t* source = frame.data() + platform::RowOffset(sourceY);
        for (int sourceX = 0; sourceX < platform::ScreenWidth; ++sourceX)
          if (luminance[source[sourceX]] > luminance[rowBrightest[sourceX]]) rowBrightest[sourceX] = source[sourceX];
      }
      for (int x = 0; x < width_; ++x) line[x] = rowBrightest[columns_[x].first];
      continue;
    }
    // Narrower than the frame, a pixel may cover several columns, so its whole block is searched;
    // on a tie the first found stays.
    for (int x = 0; x < width_; ++x) {
      std::uint8_t brightest = 0;
      for (int sourceY = rows_[y].first; sourceY < rows_[y].end; ++sourceY) {
        const std::uint8_t* source = frame.data() + platform::RowOffset(sourceY);
        for (int sourceX = columns_[x].first; sourceX < columns_[x].end; ++sourceX)
          if (luminance[source[sourceX]] > luminance[brightest]) brightest = source[sourceX];
      }
      line[x] = brightest;
    }
  }
}

}  // namespace dotsphere::host
