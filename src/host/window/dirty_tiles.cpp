/*
 * Compares each new frame with a kept copy of the last one and turns the differences into
 * rectangles. One pass per row of tiles marks the changed tiles as bits and brings the copy up to
 * date, then reads the bits back as horizontal runs. A run that matches a rectangle ending just
 * above extends it downwards.
 */
#include "host/window/dirty_tiles.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace dotsphere::host {

namespace {

constexpr int TileColumns = platform::ScreenWidth / ChangeTileWidth;
constexpr int TileRows = (platform::ScreenHeight + ChangeTileHeight - 1) / ChangeTileHeight;
constexpr int WordBytes = 8;
// Whole words must fill a row, and no tile may straddle two words, or the comparison in Advance
// would miss or overrun pixels.
static_assert(platform::ScreenWidth % WordBytes == 0 && WordBytes % ChangeTileWidth == 0);

// One bit a tile of a row of tiles: few tiles change, so runs are found a word at a time.
class TileBits {
 public:
  void Set(int tile) { words_[tile / 64] |= std::uint64_t{1} << (tile % 64); }
  // The first tile at or after `from` whose bit is `value`, or TileColumns.
  int Next(int from, bool value) const {
    for (int word = from / 64; word < static_cast<int>(words_.size()); ++word) {
      std::uint64_t bits = value ? words_[word] : ~words_[word];
      // Drops the tiles before `from`: for 70, word 1 loses its bits 0 to 5, tiles 64 to 69.
      if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
      // Inverted, the unused bits past the last column read as ones, hence the cap.
      if (bits != 0) return std::min(word * 64 + std::countr_zero(bits), TileColumns);
    }
    return TileColumns;
  }

 private:
  std::array<std::uint64_t, (TileColumns + 63) / 64> words_{};
};

}  // namespace

void DirtyTiles::Reset(platform::FramePixels next) { std::copy(next.begin(), next.end(), shown_.begin()); }

// The result refers to a member that the next call clears and refills.
const std::vector<PixelRect>& DirtyTiles::Advance(platform::FramePixels next) {
  areas_.clear();
  open_.clear();
  for (int tileRow = 0; tileRow < TileRows; ++tileRow) {
    const int top = tileRow * ChangeTileHeight;
    const int bottom = std::min(top + ChangeTileHeight, platform::ScreenHeight);
    TileBits changed;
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
          if (std::memcmp(shown + offset, after + offset, ChangeTileWidth) != 0) changed.Set(offset / ChangeTileWidth);
        // Only after the tile comparisons, which still need the old pixels.
        std::memcpy(shown + word, &b, WordBytes);
      }
    }
    stillOpen_.clear();
    for (int tile = changed.Next(0, true); tile < TileColumns; tile = changed.Next(tile, true)) {
      const int end = changed.Next(tile, false);
      const PixelRect run{tile * ChangeTileWidth, top, (end - tile) * ChangeTileWidth, bottom - top};
      // The size stands for "no match", and is also the index a new rectangle gets. Indices stay
      // valid when areas_ reallocates.
      std::size_t index = areas_.size();
      for (const std::size_t i : open_)
        if (areas_[i].x == run.x && areas_[i].width == run.width) index = i;
      if (index == areas_.size())
        areas_.push_back(run);
      else
        areas_[index].height += run.height;
      stillOpen_.push_back(index);
      tile = end;
    }
    open_.swap(stillOpen_);
  }
  return areas_;
}

}  // namespace dotsphere::host
