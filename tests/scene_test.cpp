/*
 * Pins the random generator, the starting cloud and the 400-frame animation to known values. The
 * generator tests set the global RandomSeed themselves, while tests that build or animate the
 * scene go through HostedTest. There Begin resets the distance globals and starts a run with a
 * fixed seed, RunAnimation hands each finished frame to the observer, and the assertions read the
 * recorded vectors afterwards. Begin has to come first, because the scene's state is global and
 * outlives a single test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

#include "platform/host.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"
#include "scene/scene_data.hpp"

namespace dotsphere {
namespace {

TEST(RandomBelow, FollowsTheLinearCongruentialSequence) {
  RandomSeed = 0;
  std::vector<int> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(RandomBelow(360));
  EXPECT_EQ(draws, (std::vector<int>{0, 11, 309, 72, 98, 241}));
}

TEST(RandomBelow, FirstDrawFromZeroAdvancesTheSeedToOne) {
  RandomSeed = 0;
  // From seed 0 the multiplier drops out and only the increment is left, so the next seed is 1.
  EXPECT_EQ(RandomBelow(360), 0);
  EXPECT_EQ(RandomSeed, 1u);
}

TEST(RandomBelow, LargestSeedGivesTheLargestValueBelowN) {
  RandomSeed = 0x4D60AE66;  // advances to FFFFFFFFh
  // FFFFFFFFh modulo 360 would be 255; 359 shows that the draw scales the whole seed range down to
  // n.
  EXPECT_EQ(RandomBelow(360), 359);
  EXPECT_EQ(RandomSeed, 0xFFFFFFFFu);
}

// The host as a test sees it: headless, a fixed seed, and every frame handed to a callback.
class RecordingObserver : public platform::FrameObserver {
 public:
  // The vectors grow in step, so one index reads the same frame in each; the pixels are copied to
  // outlast the callback.
  void Observe(int frameIndex, platform::FramePixels frame) override {
    indices.push_back(frameIndex);
    distances.push_back(Distance);
    steps.push_back(DistanceStep);
    frames.emplace_back(frame.begin(), frame.end());
    if (onFrame) onFrame(frameIndex);
  }
  std::vector<int> indices;
  std::vector<std::int16_t> distances;
  std::vector<std::int16_t> steps;
  std::vector<std::vector<std::uint8_t>> frames;
  std::function<void(int)> onFrame;
};

class HostedTest : public testing::Test {
 protected:
  void Begin(std::uint32_t seed) {
    // A finished run leaves Distance at 85 and DistanceStep at -20, so without this reset a second
    // run would start by moving the other way.
    Distance = InitialDistance;
    DistanceStep = InitialDistanceStep;
    platform::HostSettings settings;
    settings.seed = seed;
    settings.observers.push_back(&observer);
    platform::BeginRun(std::move(settings));
  }
  void TearDown() override { platform::EndRun(); }
  RecordingObserver observer;
};

TEST_F(HostedTest, BuildCloudFromSeedZero) {
  Begin(0);
  BuildCloud();
  const auto coordinates = [](const CloudPoint& p) { return std::array<int, 3>{p.x, p.y, p.z}; };
  EXPECT_EQ(coordinates(ModelCloud[0]), (std::array<int, 3>{1, 58, 63}));
  EXPECT_EQ(coordinates(ModelCloud[1]), (std::array<int, 3>{75, 40, 5}));
  EXPECT_EQ(coordinates(ModelCloud[2]), (std::array<int, 3>{49, 55, 44}));
  // The final seed pins the number of draws too: one more or one fewer would change it even with
  // the first three points right.
  EXPECT_EQ(RandomSeed, 0x6E9824A7u);
  for (const CloudPoint& p : ModelCloud) {
    EXPECT_EQ(p.colour, 31);
    EXPECT_EQ(p.size, 1);
    EXPECT_EQ(p.hidden, 0);
    EXPECT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 7500) << "inside the sphere of radius 50*sqrt(3)";
    // 87 squared is 7569, already past 7500, so 86 is the most one coordinate can reach.
    for (int c : coordinates(p)) EXPECT_LE(std::abs(c), 86);
  }
  EXPECT_EQ(CurrentCloud, ModelCloud);
  EXPECT_EQ(PreviousCloud, ModelCloud);
}

TEST(SeedRandom, PacksTheTimeOfDay) {
  SeedRandom();
  // For example, 072A0E23h reads as 7 seconds, 42 hundredths, 14 hours and 35 minutes.
  const std::uint32_t high = RandomSeed >> 16;
  const std::uint32_t low = RandomSeed & 0xFFFF;
  EXPECT_LE(high >> 8, 59u) << "seconds";
  EXPECT_LE(high & 0xFF, 99u) << "hundredths";
  EXPECT_LE(low >> 8, 23u) << "hours";
  EXPECT_LE(low & 0xFF, 59u) << "minutes";
}

TEST_F(HostedTest, RunAnimationRunsFourHundredFramesAndEndsTheSceneWhereItShould) {
  Begin(0);
  EXPECT_EQ(RunAnimation(), 0);
  EXPECT_EQ(FrameCount, 400);
  std::vector<int> expected(400);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(observer.indices, expected);
  EXPECT_EQ(static_cast<Extended>(AngleXY), 490.0L);
  EXPECT_EQ(static_cast<Extended>(AngleZY), 1200.0L);
  EXPECT_EQ(static_cast<Extended>(AngleZX), 800.0L);
  EXPECT_EQ(Distance, 85);
  EXPECT_EQ(DistanceStep, -20);

  // Seen after each frame's update, the distance is the one the next frame uses.
  const auto& distances = observer.distances;
  // The distance moves by 20 a frame: 105 + 95 * 20 = 2005, then 104 steps down to -75, 104 up to
  // 2005, and 96 down to the final 85.
  EXPECT_EQ(distances[0], 105);
  EXPECT_EQ(*std::max_element(distances.begin(), distances.begin() + 200), 2005);
  EXPECT_EQ(distances[95], 2005);
  EXPECT_EQ(distances[199], -75);
  EXPECT_EQ(distances[303], 2005);
  EXPECT_EQ(distances[398], 105);
  for (int frame : {95, 199, 303}) {
    // The step is already reversed when the turning distance is recorded, and it must not flip
    // again on the next frame.
    EXPECT_EQ(observer.steps[frame], -observer.steps[frame - 1]) << frame;
    EXPECT_EQ(observer.steps[frame + 1], observer.steps[frame]) << frame;
  }
}

TEST_F(HostedTest, EveryFrameShowsOnlyGreyDotsOnBlack) {
  Begin(12345);
  RunAnimation();
  for (std::size_t f = 0; f < observer.frames.size(); ++f) {
    int lit = 0;
    for (std::uint8_t pixel : observer.frames[f]) {
      if (pixel == 0) continue;
      ++lit;
      ASSERT_GE(pixel, 17) << "frame " << f;
      ASSERT_LE(pixel, 31) << "frame " << f;
    }
    EXPECT_GT(lit, 0) << "frame " << f;
    EXPECT_LE(lit, 201 * 4) << "frame " << f;
  }
}

TEST_F(HostedTest, NearestApproachLeavesOnlyTheFarthestDotsVisible) {
  Begin(7);
  RunAnimation();
  // Frame 200 is cut at Distance -75: only z <= -75 remains, drawn in the two darkest greys.
  for (std::uint8_t pixel : observer.frames[200])
    if (pixel != 0) {
      EXPECT_LE(pixel, 18);
    }
}

TEST_F(HostedTest, SameSeedGivesTheSameFrames) {
  Begin(99);
  RunAnimation();
  const auto first = observer.frames;
  platform::EndRun();
  // Observe only appends, so the first run's frames must go before the second is compared.
  observer.frames.clear();
  Begin(99);
  RunAnimation();
  EXPECT_EQ(observer.frames, first);
}

TEST_F(HostedTest, CtrlBreakIsRememberedAndEndsWithCaretC) {
  Begin(1);
  observer.onFrame = [](int frameIndex) {
    if (frameIndex == 10) platform::NoteCtrlBreak();
  };
  testing::internal::CaptureStdout();
  const int status = RunAnimation();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "^C\n");
  EXPECT_EQ(status, 255);
  // The break noted at frame 10 does not cut the run short; it shows only in the output and the
  // status.
  EXPECT_EQ(observer.indices.size(), 400u);
}

}  // namespace
}  // namespace dotsphere
