#pragma once
// Enlarges the 320x200 palette-indexed frame by repeating whole pixels: each output column and
// row is a copy of one frame column and row (nearest neighbour), so the indices stay as they
// are, a file keeps the palette, and no colours are blended. For the formats that store the
// palette (GIF, APNG).

#include <cstdint>
#include <vector>

#include "host/picture/picture_layout.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

class PixelRepeater {
 public:
  // The frame as it is: 320x200, each pixel once.
  PixelRepeater();
  // The frame at the original monitor's 4:3 shape, as large as fits in width x height and
  // centred, index 0 (black) around it.
  PixelRepeater(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Where the frame lies in the output.
  const PixelRect& Picture() const { return picture_; }

  // The output pixels that repeat the frame pixels in `source`; empty when none does.
  PixelRect Reach(const PixelRect& source) const;

  // Output row y, columns x to x + count - 1, into out.
  void Row(platform::FramePixels frame, int y, int x, int count, std::uint8_t* out) const;

 private:
  struct Span {
    int first = 0;
    int end = 0;
  };
  static void Map(int outputSize, int offset, int pictureSize, int sourceSize, std::vector<int>& source,
                  std::vector<Span>& spans);

  int width_;
  int height_;
  PixelRect picture_;
  std::vector<int> columnSource_;  // for each output column its frame column, -1 outside the picture
  std::vector<int> rowSource_;
  std::vector<Span> columnSpans_;  // for each frame column the output columns repeating it
  std::vector<Span> rowSpans_;
};

}  // namespace dotsphere::host
