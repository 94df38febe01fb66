/*
 * Checks how a frame rate becomes GIF delays, which are whole hundredths of a second. TimeGif
 * gives the step between kept frames and one delay for each of them. The tests add the delays up
 * and compare the running sum with exact time, so that rounding errors cannot pile up unseen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "host/recorders/gif_encoder.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"

namespace dotsphere::host {
namespace {

struct TimingCase {
  double rate;
  int keepEvery;
};

class TimeGifCases : public testing::TestWithParam<TimingCase> {};

TEST_P(TimeGifCases, KeepsEveryNthFrameAndTracksTheExactStartTimes) {
  const double rate = GetParam().rate;
  const GifTiming timing = TimeGif(rate, AnimationFrames);
  EXPECT_EQ(timing.keepEvery, GetParam().keepEvery);
  // The shortest delay allowed here is 2 hundredths, which makes 50 frames a second the limit.
  // 50.5 is just above it and already needs every second frame.
  EXPECT_LE(rate / timing.keepEvery, 50.0 + 1e-9);
  // Division rounded up, because frame 0 is kept and a last incomplete group still has its first
  // frame: 400 frames at every third give (400 + 2) / 3 = 134.
  ASSERT_EQ(timing.delays.size(),
            static_cast<std::size_t>((AnimationFrames + timing.keepEvery - 1) / timing.keepEvery));
  long start = 0;
  for (std::size_t j = 0; j < timing.delays.size(); ++j) {
    EXPECT_GE(timing.delays[j], 2);
    start += timing.delays[j];
    // When the next kept frame is due. The last one has no successor, so the minimum ends it with
    // the animation: 134 * 3 = 402 is cut to 400.
    const double exact = 100.0 * std::min<double>((j + 1) * timing.keepEvery, AnimationFrames) / rate;
    // Only a delay raised to the shortest that plays may leave the exact time behind.
    if (timing.delays[j] > 2) {
      EXPECT_LE(std::abs(start - exact), 0.5 + 1e-9) << "kept frame " << j + 1 << " starts at its exact time, rounded";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, TimeGifCases,
                         testing::Values(TimingCase{platform::OriginalRefreshRate, 2}, TimingCase{50.0, 1},
                                         TimingCase{30.0, 1}, TimingCase{50.5, 2}, TimingCase{100.0, 2},
                                         TimingCase{150.0, 3}, TimingCase{1000.0, 20}, TimingCase{1.0, 1},
                                         TimingCase{0.1, 1}, TimingCase{10000.0, 200}));

TEST(TimeGif, TheOriginalRateAlternatesDelaysOfTwoAndThreeHundredths) {
  const GifTiming timing = TimeGif(platform::OriginalRefreshRate, AnimationFrames);
  // Two source frames last about 2.85 hundredths, so only a mix of 2 and 3 can keep pace.
  for (int delay : timing.delays) EXPECT_TRUE(delay == 2 || delay == 3) << delay;
  EXPECT_EQ(std::accumulate(timing.delays.begin(), timing.delays.end(), 0), 571);  // 5.7073 s
}

}  // namespace
}  // namespace dotsphere::host
