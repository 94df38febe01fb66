// The arithmetic of the recorders: exact rates and APNG delays.

#include <gtest/gtest.h>

#include "host/recorders/apng_recorder.hpp"
#include "host/recorders/rational.hpp"

namespace dotsphere::host {
namespace {

TEST(ParseDecimalFraction, KeepsTheRateAsWrittenInLowestTerms) {
  // 70.086 is 70086 / 1000, halved to 35043 / 500, and a trailing zero changes nothing. Digits on
  // one side of the point are enough.
  const std::vector<std::pair<const char*, Rational>> good{{"70.086", {35043, 500}}, {"60", {60, 1}}, {"0", {0, 1}},
                                                           {"0.5", {1, 2}},          {".25", {1, 4}}, {"7.", {7, 1}},
                                                           {"70.0860", {35043, 500}}};
  for (const auto& [text, value] : good) EXPECT_EQ(ParseDecimalFraction(text), value) << text;
  for (const char* text : {"", ".", "1e3", "-1", "+1", "1.2.3", "70,086"})
    EXPECT_FALSE(ParseDecimalFraction(text)) << text;
}

TEST(BoundedFraction, IsExactWhenItFitsAndTheClosestOtherwise) {
  // The limit holds for numerator and denominator alike; 0xFFFF is the most that a 16-bit APNG
  // delay field can hold.
  EXPECT_EQ(BoundedFraction({500, 35043}, 0xFFFF), (Rational{500, 35043}));
  EXPECT_EQ(BoundedFraction({1000, 2000}, 0xFFFF), (Rational{1, 2}));
  // 1/pi to 355/113's denominator: the best approximation is the convergent 113/355.
  EXPECT_EQ(BoundedFraction({100'000'000'000, 314'159'265'359}, 400), (Rational{113, 355}));
  // The candidates are 0 and 1/65535, about 0.0000153. One millionth is nearer to 0, while
  // 1/100000 in the next line is nearer to 1/65535.
  EXPECT_EQ(BoundedFraction({1, 1'000'000}, 0xFFFF), (Rational{0, 1}));
  EXPECT_EQ(BoundedFraction({1, 100'000}, 0xFFFF), (Rational{1, 0xFFFF}));
  EXPECT_EQ(BoundedFraction({1'000'000, 1}, 0xFFFF), (Rational{0xFFFF, 1}));
}

TEST(FrameDelay, IsOneFrameOfTheRate) {
  EXPECT_EQ(FrameDelay(OriginalRecordingRate), (ApngDelay{500, 35043}));
  EXPECT_EQ(FrameDelay({60, 1}), (ApngDelay{1, 60}));
  // BoundedFraction alone would give 0/1 for this delay, so FrameDelay has to put the smallest
  // non-zero fraction in its place.
  EXPECT_EQ(FrameDelay({1'000'000, 1}), (ApngDelay{1, 0xFFFF})) << "never 0, which plays as fast as it can";
}

}  // namespace
}  // namespace dotsphere::host
