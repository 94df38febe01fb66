/*
 * Checks the animation at three depths: the random generator and clock-to-seed packing, single
 * calls that move the scene, and whole 400-frame runs under a host with no display. The scene
 * lives in globals such as Distance, DistanceStep and RandomSeed, so a test sets those it depends
 * on before calling the code. In hosted tests Begin resets the distance and registers an observer,
 * RunAnimation hands it each finished frame, and TearDown ends the run. Expected values are worked
 * out by hand, pinned as digests, or compared between two runs of one seed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"
#include "scene/scene_data.hpp"
#include "support/fixtures.hpp"

namespace dotsphere {
namespace {

TEST(RandomBelow, FollowsTheLinearCongruentialSequence) {
  RandomSeed = 0;
  std::vector<int> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(RandomBelow(360));
  EXPECT_EQ(draws, (std::vector<int>{0, 11, 309, 72, 98, 241}));
}

// The draw comes from the seed after it has advanced, and the new seed is left behind for the next
// draw. Zero is therefore a usable seed: it moves on to 1 instead of sticking.
TEST(RandomBelow, FirstDrawFromZeroAdvancesTheSeedToOne) {
  RandomSeed = 0;
  EXPECT_EQ(RandomBelow(360), 0);
  EXPECT_EQ(RandomSeed, 1u);
}

// Starts one step before the top of the 32-bit range, so the scaling to 0..359 meets its largest
// input. A result of 360 here would mean that the scaling rounds up.
TEST(RandomBelow, LargestSeedGivesTheLargestValueBelowN) {
  RandomSeed = 0x4D60AE66;  // advances to FFFFFFFFh
  EXPECT_EQ(RandomBelow(360), 359);
  EXPECT_EQ(RandomSeed, 0xFFFFFFFFu);
}

// The host as a test sees it: headless, a fixed seed, and every frame handed to a callback.
class RecordingObserver : public platform::FrameObserver {
 public:
  // Runs after the scene has been updated, so distances[f] belongs to frame f + 1 while frames[f]
  // was drawn with the distance before it. The pixels are copied so that whole frames can be
  // compared once the run is over. The callback comes last, when the records already include the
  // current frame, and is tested first because calling an empty std::function throws.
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
  void Begin(std::uint32_t seed) { Begin(seed, observer); }
  // The distance and step are reset because an earlier run in the same process leaves them
  // changed. The host is given the bare address of the watcher, which must therefore live until
  // EndRun. A test that wants other start values has to assign them after this call.
  void Begin(std::uint32_t seed, platform::FrameObserver& watcher) {
    Distance = InitialDistance;
    DistanceStep = InitialDistanceStep;
    platform::HostSettings settings;
    settings.seed = seed;
    settings.observers.push_back(&watcher);
    platform::BeginRun(std::move(settings));
  }
  // GoogleTest calls this before it destroys the fixture, so the run ends while the observers held
  // as members still exist.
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
  // Pins how many draws the build takes: one more or one fewer would leave another seed, even if
  // the first three points still matched.
  EXPECT_EQ(RandomSeed, 0x6E9824A7u);
  for (const CloudPoint& p : ModelCloud) {
    EXPECT_EQ(p.colour, 31);
    EXPECT_EQ(p.size, 1);
    EXPECT_EQ(p.hidden, 0);
    // The bound is 3 * 50 * 50 = 7500. Its square root is about 86.6, so a whole coordinate can
    // reach 86 at most, which the next check uses.
    EXPECT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 7500) << "inside the sphere of radius 50*sqrt(3)";
    for (int c : coordinates(p)) EXPECT_LE(std::abs(c), 86);
  }
  EXPECT_EQ(CurrentCloud, ModelCloud);
  EXPECT_EQ(PreviousCloud, ModelCloud);
}

// The time is read from the clock, so no exact seed can be expected; each byte is only held to the
// range of its field. The exact packing is checked through SeedFromTime below.
TEST(SeedRandom, PacksTheTimeOfDay) {
  SeedRandom();
  const std::uint32_t high = RandomSeed >> 16;
  const std::uint32_t low = RandomSeed & 0xFFFF;
  EXPECT_LE(high >> 8, 59u) << "seconds";
  EXPECT_LE(high & 0xFF, 99u) << "hundredths";
  EXPECT_LE(low >> 8, 23u) << "hours";
  EXPECT_LE(low & 0xFF, 59u) << "minutes";
}

struct SeedCase {
  const char* what;
  platform::TimeOfDay time;
  std::uint32_t seed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SeedCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SeedCase& c, std::ostream* out) { *out << c.what; }

class SeedFromTimeCases : public testing::TestWithParam<SeedCase> {};

TEST_P(SeedFromTimeCases, PacksSecondsAndHundredthsHighHoursAndMinutesLow) {
  EXPECT_EQ(SeedFromTime(GetParam().time), GetParam().seed) << GetParam().what;
}

// The times read hour, minute, second, hundredth. In the last case 56 s is 38h, 78 hundredths 4Eh,
// 12 h 0Ch and 34 min 22h, giving 384E0C22h.
INSTANTIATE_TEST_SUITE_P(TimesOfDay, SeedFromTimeCases,
                         testing::Values(SeedCase{"midnight", {0, 0, 0, 0}, 0},
                                         SeedCase{"one minute", {0, 1, 0, 0}, 0x00000001},
                                         SeedCase{"an hour is 256 minutes' worth", {1, 0, 0, 0}, 0x00000100},
                                         SeedCase{"the last hour and minute", {23, 59, 0, 0}, 0x0000173B},
                                         SeedCase{"one hundredth", {0, 0, 0, 1}, 0x00010000},
                                         SeedCase{"the last hundredth", {0, 0, 0, 99}, 0x00630000},
                                         SeedCase{"a second is 256 hundredths' worth", {0, 0, 1, 0}, 0x01000000},
                                         SeedCase{"seconds reach the top bits", {0, 0, 59, 0}, 0x3B000000},
                                         SeedCase{"the day's last hundredth", {23, 59, 59, 99}, 0x3B63173B},
                                         SeedCase{"every field", {12, 34, 56, 78}, 0x384E0C22}));

struct ReversalCase {
  std::int16_t distance;
  std::int16_t step;
  std::int16_t distanceAfter;
  std::int16_t stepAfter;
};

void PrintTo(const ReversalCase& c, std::ostream* out) { *out << c.distance << " by " << c.step; }

class UpdateSceneReversal : public testing::TestWithParam<ReversalCase> {};

// The distance moves first and the new value is then compared, with both limits still allowed.
// From 1980 a step of 20 lands on 2000 and goes on; from 1981 it lands on 2001 and the step
// becomes -20. The move back from 2005 to 1985 must not turn it again.
TEST_P(UpdateSceneReversal, TurnsOnlyOnceDistanceIsBeyond2000OrMinus60) {
  const ReversalCase& c = GetParam();
  Distance = c.distance;
  DistanceStep = c.step;
  UpdateScene();
  EXPECT_EQ(Distance, c.distanceAfter) << "from " << c.distance << " by " << c.step;
  EXPECT_EQ(DistanceStep, c.stepAfter) << "from " << c.distance << " by " << c.step;
}

INSTANTIATE_TEST_SUITE_P(Edges, UpdateSceneReversal,
                         testing::Values(ReversalCase{1980, 20, 2000, 20}, ReversalCase{1981, 20, 2001, -20},
                                         ReversalCase{1985, 20, 2005, -20}, ReversalCase{2005, -20, 1985, -20},
                                         ReversalCase{-40, -20, -60, -20}, ReversalCase{-41, -20, -61, 20},
                                         ReversalCase{-55, -20, -75, 20}, ReversalCase{-75, 20, -55, 20},
                                         ReversalCase{1999, 1, 2000, 1}, ReversalCase{2000, 1, 2001, -1},
                                         ReversalCase{-59, -1, -60, -1}, ReversalCase{-60, -1, -61, 1}));

TEST(UpdateScene, FourHundredFramesFromTheStartValues) {
  Distance = InitialDistance;
  DistanceStep = InitialDistanceStep;
  AngleXY = Real6{90};
  AngleZY = Real6{0};
  AngleZX = Real6{0};
  std::vector<int> used;  // the Distance each frame is transformed with
  std::vector<int> turns;
  for (int frame = 0; frame < AnimationFrames; ++frame) {
    used.push_back(Distance);
    const std::int16_t step = DistanceStep;
    UpdateScene();
    if (DistanceStep != step) turns.push_back(frame);
  }
  EXPECT_EQ(used[0], 85);
  EXPECT_EQ(used[1], 105);
  EXPECT_EQ(used[96], 2005);
  EXPECT_EQ(used[200], -75);
  EXPECT_EQ(used[304], 2005);
  EXPECT_EQ(used[399], 105);
  EXPECT_EQ(*std::max_element(used.begin(), used.end()), 2005);
  EXPECT_EQ(*std::min_element(used.begin(), used.end()), -75);
  // From 85 in steps of 20, the 96th update, in frame 95, gives 85 + 96 * 20 = 2005 and turns the
  // step. A further 104 updates reach 2005 - 2080 = -75 in frame 199, and 104 more return to 2005
  // in frame 303.
  EXPECT_EQ(turns, (std::vector<int>{95, 199, 303}));
  EXPECT_EQ(Distance, 85);
  EXPECT_EQ(DistanceStep, -20);
  // The angles gain 1, 3 and 2 a frame, so 400 frames take them from 90, 0 and 0 to 490, 1200 and
  // 800. They are not wrapped at 360.
  EXPECT_EQ(static_cast<Extended>(AngleXY), 490.0L);
  EXPECT_EQ(static_cast<Extended>(AngleZY), 1200.0L);
  EXPECT_EQ(static_cast<Extended>(AngleZX), 800.0L);
}

TEST_F(HostedTest, RunAnimationRunsFourHundredFramesAndEndsTheSceneWhereItShould) {
  Begin(0);
  EXPECT_EQ(RunAnimation(), platform::ExitFinished);
  EXPECT_EQ(FrameCount, 400);  // the original's count, which AnimationFrames names everywhere else
  std::vector<int> expected(AnimationFrames);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(observer.indices, expected);
  EXPECT_EQ(static_cast<Extended>(AngleXY), 490.0L);
  EXPECT_EQ(static_cast<Extended>(AngleZY), 1200.0L);
  EXPECT_EQ(static_cast<Extended>(AngleZX), 800.0L);
  EXPECT_EQ(Distance, 85);
  EXPECT_EQ(DistanceStep, -20);

  // Seen after each frame's update, the distance is the one the next frame uses.
  const auto& distances = observer.distances;
  EXPECT_EQ(distances[0], 105);
  EXPECT_EQ(*std::max_element(distances.begin(), distances.begin() + 200), 2005);
  EXPECT_EQ(distances[95], 2005);
  EXPECT_EQ(distances[199], -75);
  EXPECT_EQ(distances[303], 2005);
  EXPECT_EQ(distances[398], 105);
  for (int frame : {95, 199, 303}) {
    // The step flips in the frame that passes the limit and holds in the next one, so a turn
    // happens once and not twice in a row.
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
      // An assertion that leaves the test at the first bad pixel, since one wrong shade could
      // otherwise report thousands of failures.
      ASSERT_GE(pixel, 17) << "frame " << f;
      ASSERT_LE(pixel, 31) << "frame " << f;
    }
    EXPECT_GT(lit, 0) << "frame " << f;
    // Dots that overlap light the same pixels, so 804 is an upper bound and not an expected count.
    EXPECT_LE(lit, 201 * 4) << "frame " << f;
  }
}

// Points lie within about 86.6 of the centre, so the cut at -75 leaves a thin cap of the sphere.
// Frame 200 is the first one drawn after the turn in frame 199.
TEST_F(HostedTest, NearestApproachLeavesOnlyTheFarthestDotsVisible) {
  Begin(7);
  RunAnimation();
  // Frame 200 is cut at Distance -75: only z <= -75 remains, drawn in the two darkest greys.
  for (std::uint8_t pixel : observer.frames[200])
    if (pixel != 0) {
      EXPECT_LE(pixel, 18);
    }
}

// Hashes every frame as the host hands it over.
class DigestObserver : public platform::FrameObserver {
 public:
  void Observe(int, platform::FramePixels frame) override { digests.push_back(testing_support::FrameDigest(frame)); }
  std::vector<std::uint64_t> digests;
};

class ReferenceFrames : public HostedTest, public testing::WithParamInterface<std::uint32_t> {
 protected:
  DigestObserver observed;  // outlives the run, which TearDown ends
};

TEST_P(ReferenceFrames, EveryFrameIsThePinnedOne) {
  const testing_support::ReferenceDigests reference = testing_support::ReadReferenceDigests();
  const auto pinned = reference.find(GetParam());
  ASSERT_NE(pinned, reference.end()) << "no reference frames for this seed";
  // The lengths are checked before the loop, which indexes both lists with one counter.
  ASSERT_EQ(pinned->second.size(), static_cast<std::size_t>(AnimationFrames));
  Begin(GetParam(), observed);
  ASSERT_EQ(RunAnimation(), 0);
  ASSERT_EQ(observed.digests.size(), pinned->second.size());
  std::vector<int> differing;
  for (std::size_t f = 0; f < observed.digests.size(); ++f)
    if (observed.digests[f] != pinned->second[f]) differing.push_back(static_cast<int>(f));
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ, the first " << differing.front();
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReferenceFrames, testing::Values(0u, 42u, 0xDEADBEEFu));

struct OverflowCase {
  const char* what;
  std::int16_t distance;
  std::int16_t step;
  const char* where;
};

void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.what; }

class RunAnimationDeathTest : public HostedTest, public testing::WithParamInterface<OverflowCase> {};

// The built-in start values never overflow; these start the run from a scene that does.
TEST_P(RunAnimationDeathTest, OverflowEndsWithRuntimeError215OnStandardOutput) {
  const OverflowCase& c = GetParam();
  // The statement runs in a child process, whose standard error is what GoogleTest matches. The
  // message goes to standard output, so dup2 first points that at standard error. Distance and
  // DistanceStep are set after Begin, which would overwrite them.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        Begin(3);
        Distance = c.distance;
        DistanceStep = c.step;
        RunAnimation();
      },
      testing::ExitedWithCode(platform::ExitIntegerOverflow),
      std::string("^Runtime error 215 at ") + c.where + "\\.\n$")
      << c.what;
}

// The sums are 32680 + 100 = 32780 and -32000 - 800 = -32800, both outside 16 bits. In the third
// case 0 - 32768 still fits, but lies below -60, and turning the step would need 32768. The last
// case fails in ProjectPoint because points are projected before the distance moves; a depth of -2
// already gives -32769.
INSTANTIATE_TEST_SUITE_P(Scenes, RunAnimationDeathTest,
                         testing::Values(OverflowCase{"Distance past 32767", 32680, 100, "RunAnimation"},
                                         OverflowCase{"Distance below -32768", -32000, -800, "RunAnimation"},
                                         OverflowCase{"the step cannot be negated", 0, -32768, "RunAnimation"},
                                         OverflowCase{"depth minus Distance", 32767, 20, "ProjectPoint"}));

// The first run's frames are copied before the observer is cleared. The angles must also start
// alike in both runs, although Begin does not set them.
TEST_F(HostedTest, SameSeedGivesTheSameFrames) {
  Begin(99);
  RunAnimation();
  const auto first = observer.frames;
  platform::EndRun();
  observer.frames.clear();
  Begin(99);
  RunAnimation();
  EXPECT_EQ(observer.frames, first);
}

// The break is noted in frame 10, yet all 400 frames are still shown; it changes only what is
// printed at the end and the exit status.
TEST_F(HostedTest, CtrlBreakIsRememberedAndEndsWithCaretC) {
  Begin(1);
  observer.onFrame = [](int frameIndex) {
    if (frameIndex == 10) platform::NoteCtrlBreak();
  };
  testing::internal::CaptureStdout();
  const int status = RunAnimation();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "^C\n");
  EXPECT_EQ(status, platform::ExitCtrlBreak);
  EXPECT_EQ(observer.indices.size(), static_cast<std::size_t>(AnimationFrames));
}

}  // namespace
}  // namespace dotsphere
