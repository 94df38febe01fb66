// The arithmetic of the recorders: exact rates, APNG delays and video levels.

#include <gtest/gtest.h>

#include "host/picture/yuv_converter.hpp"
#include "host/recorders/apng_recorder.hpp"
#include "host/recorders/rational.hpp"

namespace dotsphere::host {
namespace {

TEST(ParseDecimalFraction, KeepsTheRateAsWrittenInLowestTerms) {
  const std::vector<std::pair<const char*, Rational>> good{{"70.086", {35043, 500}}, {"60", {60, 1}}, {"0", {0, 1}},
                                                           {"0.5", {1, 2}},          {".25", {1, 4}}, {"7.", {7, 1}},
                                                           {"70.0860", {35043, 500}}};
  for (const auto& [text, value] : good) EXPECT_EQ(ParseDecimalFraction(text), value) << text;
  for (const char* text : {"", ".", "1e3", "-1", "+1", "1.2.3", "70,086"})
    EXPECT_FALSE(ParseDecimalFraction(text)) << text;
}

TEST(BoundedFraction, IsExactWhenItFitsAndTheClosestOtherwise) {
  EXPECT_EQ(BoundedFraction({500, 35043}, 0xFFFF), (Rational{500, 35043}));
  EXPECT_EQ(BoundedFraction({1000, 2000}, 0xFFFF), (Rational{1, 2}));
  // 1/pi to 355/113's denominator: the best approximation is the convergent 113/355.
  EXPECT_EQ(BoundedFraction({100'000'000'000, 314'159'265'359}, 400), (Rational{113, 355}));
  EXPECT_EQ(BoundedFraction({1, 1'000'000}, 0xFFFF), (Rational{0, 1}));
  EXPECT_EQ(BoundedFraction({1, 100'000}, 0xFFFF), (Rational{1, 0xFFFF}));
  EXPECT_EQ(BoundedFraction({1'000'000, 1}, 0xFFFF), (Rational{0xFFFF, 1}));
}

TEST(FrameDelay, IsOneFrameOfTheRate) {
  EXPECT_EQ(FrameDelay(OriginalRecordingRate), (ApngDelay{500, 35043}));
  EXPECT_EQ(FrameDelay({60, 1}), (ApngDelay{1, 60}));
  EXPECT_EQ(FrameDelay({1'000'000, 1}), (ApngDelay{1, 0xFFFF})) << "never 0, which plays as fast as it can";
}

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
