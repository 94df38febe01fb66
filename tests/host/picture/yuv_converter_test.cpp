// The frames' colours as a video's levels: broadcast range, chroma from each block's mean.

#include <gtest/gtest.h>

#include <cstdint>

#include "host/picture/yuv_converter.hpp"

namespace dotsphere::host {
namespace {

TEST(YuvConverter, GivesBroadcastLevelsAndNeutralGreys) {
  EXPECT_EQ(Luma709(0xFF000000u), 16);
  EXPECT_EQ(Luma709(0xFFFFFFFFu), 235);
  EXPECT_EQ(Luma709(0xFFFF0000u), 63);   // red: 16 + 219 * 0.2126
  EXPECT_EQ(Luma709(0xFF00FF00u), 173);  // green: 16 + 219 * 0.7152
  // A grey block, a black one, and a block half grey half black (its chroma from the mean).
  const std::uint32_t grey = 0xFF808080u, black = 0xFF000000u, red = 0xFFFF0000u;
  const std::uint32_t argb[2][6] = {{grey, grey, black, black, red, black}, {grey, grey, black, black, black, black}};
  std::uint8_t y[2][6] = {}, u[3] = {}, v[3] = {};
  YuvConverter converter;
  converter.Convert(&argb[0][0], 6, 6, 2, {&y[0][0], u, v, 6, 3, 3});
  EXPECT_EQ(y[0][0], Luma709(grey));
  EXPECT_EQ(y[1][1], Luma709(grey));
  EXPECT_EQ(y[0][2], 16);
  EXPECT_EQ(y[0][4], 63);
  EXPECT_EQ(y[1][4], 16);
  EXPECT_EQ(u[0], 128);
  EXPECT_EQ(v[0], 128);
  EXPECT_EQ(u[1], 128);
  EXPECT_EQ(v[1], 128);
  // A quarter of full red: Cr = 128 + 224 * 0.5 / 4, Cb = 128 - 224 * 0.1146 / 4.
  EXPECT_EQ(v[2], 156);
  EXPECT_EQ(u[2], 122);
}

}  // namespace
}  // namespace dotsphere::host
