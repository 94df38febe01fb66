/*
 * Compares each new frame with a kept copy and returns rectangles of whole tiles that cover the
 * differences, bringing the copy up to date on the way. Reset replaces the copy without reporting
 * anything. The list Advance returns is a member, overwritten by the next call.
 */
#include "host/frame_changes.hpp"

#include <algorithm>
#include <cstring>

namespace dotsphere::host {

namespace {

constexpr int TileColumns = platform::ScreenWidth / ChangeTileWidth;
// Rounded up, so a height that is no multiple of the tile's ends in a shorter row of tiles.
constexpr int TileRows = (platform::ScreenHeight + ChangeTileHeight - 1) / ChangeTileHeight;
constexpr int WordBytes = 8;
// No word crosses the end of a row, and no tile crosses two words.
static_assert(platform::ScreenWidth % WordBytes == 0 && WordBytes % ChangeTileWidth == 0);

}  // namespace

void FrameChanges::Reset(platform::FramePixels next) { std::copy(next.begin(), next.end(), shown_.begin()); }

const std::vector<PixelRect>& FrameChanges::Advance(platform::FramePixels next) {
  areas_.clear();
  open_.clear();
  for (int tileRow = 0; tileRow < TileRows; ++tileRow) {
    const int top = tileRow * ChangeTileHeight;
    const int bottom = std::min(top + ChangeTileHeight, platform::ScreenHeight);
    std::array<bool, TileColumns> changed{};
    for (int row = top; row < bottom; ++row) {
      std::uint8_t* shown = shown_.data() + platform::RowOffset(row);
      const std::uint8_t* after = next.data() + platform::RowOffset(row);
      // Eight bytes at a time; only the words that differ are looked into, and copied.
      for (int word = 0; word < platform::ScreenWidth; word += WordBytes) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, shown + word, WordBytes);
        std::memcpy(&b, after + word, WordBytes);
        if (a == b) continue;
        for (int offset = word; offset < word + WordBytes; offset += ChangeTileWidth)
          if (std::memcmp(shown + offset, after + offset, ChangeTileWidth) != 0)
            changed[offset / ChangeTileWidth] = true;
        // Only after the tiles are compared; copied sooner, they would all look unchanged.
        std::memcpy(shown + word, &b, WordBytes);
      }
    }
    stillOpen_.clear();
    for (int tile = 0; tile < TileColumns;) {
      if (!changed[tile]) {
        ++tile;
        continue;
      }
      int end = tile;
      while (end < TileColumns && changed[end]) ++end;
      const PixelRect run{tile * ChangeTileWidth, top, (end - tile) * ChangeTileWidth, bottom - top};
      // The list's size stands for "no rectangle to extend".
      std::size_t index = areas_.size();
      for (const std::size_t i : open_)
        if (areas_[i].x == run.x && areas_[i].width == run.width) index = i;
      if (index == areas_.size())
        areas_.push_back(run);
      else
        areas_[index].height += run.height;
      // Only rectangles reaching this tile row can grow in the next, so a gap ends them.
      stillOpen_.push_back(index);
      tile = end;
    }
    open_.swap(stillOpen_);
  }
  return areas_;
}

}  // namespace dotsphere::host
