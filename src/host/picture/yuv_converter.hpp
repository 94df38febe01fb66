#pragma once
// 0xAARRGGBB pictures to limited-range BT.709 4:2:0, the form that browsers and phones play:
// a luma sample for every pixel and one pair of chroma samples for every 2x2 block, from the
// block's mean colour.

#include <cstdint>

namespace dotsphere::host {

struct YuvPlanes {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  int yPitch;
  int uPitch;
  int vPitch;
};

// BT.709 luma of one full-range colour, 16 (black) to 235 (white).
std::uint8_t Luma709(std::uint32_t argb);

class YuvConverter {
 public:
  // width and height even; rows of `argb` are `pitch` pixels apart.
  void Convert(const std::uint32_t* argb, int pitch, int width, int height, const YuvPlanes& out);

 private:
  struct Sample {
    std::uint32_t colour;
    std::uint8_t y;
    std::uint8_t u;
    std::uint8_t v;
  };
  Sample Uniform(std::uint32_t colour);

  Sample last_{};  // the colour met last, nearly always black
  bool lastValid_ = false;
};

}  // namespace dotsphere::host
