// The viewer's pacing controls: pause, step, slower, faster and back, in the pacer's own
// arithmetic and in whole runs, where they change the pacing and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/pace_note.hpp"
#include "host/recorders/recorders.hpp"
#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "platform/pacer.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "scene/scene_data.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere {
namespace {

using platform::Pacer;

constexpr std::int64_t Second = 1'000'000'000;
constexpr std::int64_t T0 = 1000 * Second;  // any moment on the clock

TEST(Pacer, EachFrameEndsOnItsOwnScheduleFromTheStart) {
  Pacer pacer(10.0);
  pacer.StartFrom(0, T0);
  EXPECT_EQ(pacer.EndOfFrame(0), T0 + Second / 10);
  EXPECT_EQ(pacer.EndOfFrame(9), T0 + Second);
  pacer.StartFrom(5, T0 + 7 * Second);  // after a stop: frame 5 starts anew
  EXPECT_EQ(pacer.EndOfFrame(5), T0 + 7 * Second + Second / 10);
}

TEST(Pacer, PauseHoldsTheFrameStepLetsOneThroughAndResumeGoesOnFromNow) {
  Pacer pacer(10.0);
  pacer.StartFrom(0, T0);
  pacer.Step();  // not paused: nothing to step
  pacer.TogglePause(3, T0 + Second / 3);
  EXPECT_TRUE(pacer.Paused());
  EXPECT_EQ(pacer.EndOfFrame(3), std::nullopt);
  pacer.Step();
  ASSERT_TRUE(pacer.EndOfFrame(3));
  EXPECT_LE(*pacer.EndOfFrame(3), T0) << "a step ends the frame on show at once";
  pacer.FrameEnded(3, T0 + 5 * Second);
  EXPECT_EQ(pacer.EndOfFrame(4), std::nullopt) << "the stepped-to frame is held";
  pacer.TogglePause(4, T0 + 9 * Second);
  EXPECT_FALSE(pacer.Paused());
  EXPECT_EQ(pacer.EndOfFrame(5), T0 + 9 * Second + Second / 10) << "the next frame starts at the resume";
}

TEST(Pacer, OnlyAFrameReadyAfterItsTimeOnScreenIsLate) {
  Pacer pacer(10.0);
  pacer.StartFrom(0, T0);
  pacer.FrameReady(0, T0 + Second / 20);
  pacer.FrameReady(1, T0 + Second / 5);  // the very end of its tenth: still seen
  pacer.FrameReady(2, T0 + Second * 3 / 10 + 1);
  EXPECT_EQ(pacer.LateFrames(), 1);
  pacer.TogglePause(3, T0 + Second);
  pacer.FrameReady(4, T0 + 100 * Second);  // held by the viewer, not late
  EXPECT_EQ(pacer.LateFrames(), 1);
  Pacer unpaced;
  unpaced.StartFrom(0, T0);
  unpaced.FrameReady(5, T0 + 100 * Second);
  EXPECT_EQ(unpaced.LateFrames(), 0);
}

struct RateCase {
  double start;
  std::vector<void (Pacer::*)(int, std::int64_t)> controls;
  double rate;
};

class PacerRates : public testing::TestWithParam<RateCase> {};

TEST_P(PacerRates, HalveAndDoubleWithinTheRangeOfRateAndGoBack) {
  const RateCase& c = GetParam();
  Pacer pacer(c.start);
  pacer.StartFrom(0, T0);
  for (auto control : c.controls) (pacer.*control)(0, T0);
  EXPECT_DOUBLE_EQ(pacer.Rate(), c.rate);
}

INSTANTIATE_TEST_SUITE_P(Controls, PacerRates,
                         testing::Values(RateCase{70.086, {&Pacer::Faster, &Pacer::Faster}, 4 * 70.086},
                                         RateCase{70.086, {&Pacer::Slower, &Pacer::Faster, &Pacer::Slower}, 70.086 / 2},
                                         RateCase{0.15, {&Pacer::Slower}, platform::SlowestRate},
                                         RateCase{6000, {&Pacer::Faster, &Pacer::Faster}, platform::FastestRate},
                                         RateCase{50, {&Pacer::Faster, &Pacer::Faster, &Pacer::BackToStartingRate}, 50},
                                         RateCase{0, {&Pacer::Faster, &Pacer::Slower}, 0}));  // unpaced stays unpaced

TEST(Pacer, ARateChangeKeepsTheStartOfTheFrameOnShow) {
  Pacer pacer(10.0);
  pacer.StartFrom(0, T0);
  pacer.Faster(4, T0 + Second / 2);  // frame 4 started at 0.4 s
  EXPECT_EQ(pacer.EndOfFrame(4), T0 + 4 * Second / 10 + Second / 20);
  EXPECT_EQ(pacer.EndOfFrame(5), T0 + 4 * Second / 10 + Second / 10);
}

TEST(Pacer, AfterTheViewerHasGoneItNeverWaitsNorPauses) {
  Pacer pacer(0.1);
  pacer.StartFrom(0, T0);
  pacer.TogglePause(0, T0);
  pacer.Stop();
  pacer.TogglePause(0, T0);
  pacer.Slower(0, T0);
  EXPECT_FALSE(pacer.Paused());
  ASSERT_TRUE(pacer.EndOfFrame(0));
  EXPECT_LE(*pacer.EndOfFrame(0), T0);
}

struct NoteCase {
  platform::PaceState pace;
  std::string note;
};

class PaceNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(PaceNotes, SayPausedOrTheRateOnlyWhereItIsNotTheStartingOne) {
  EXPECT_EQ(host::PaceNote(GetParam().pace), GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    States, PaceNotes,
    testing::Values(NoteCase{{false, platform::OriginalRefreshRate, platform::OriginalRefreshRate}, ""},
                    NoteCase{{true, 10.0, 10.0}, "paused"},
                    NoteCase{{false, 2 * platform::OriginalRefreshRate, platform::OriginalRefreshRate}, "140.173 Hz"},
                    NoteCase{{false, platform::SlowestRate, 0.2}, "0.1 Hz"},
                    NoteCase{{false, platform::FastestRate, 5000.0}, "10000 Hz"},
                    NoteCase{{false, 0.0, 60.0}, "unpaced"}));

// A viewer that uses the controls as a script says: in Present at some frames, and in Idle,
// which the host calls while it holds a frame.
class ScriptedViewer : public platform::Monitor {
 public:
  void Open(platform::RunSeed) override {}
  platform::ViewerInput Present(platform::FramePixels) override {
    shown_ = presented_++;
    return onPresent ? onPresent(shown_) : platform::ViewerInput{};
  }
  platform::ViewerInput Idle(platform::FramePixels) override {
    idleFrames.push_back(shown_);
    return onIdle ? onIdle(shown_) : platform::ViewerInput{};
  }
  void Close() override {}
  void Abandon() noexcept override {}

  std::function<platform::ViewerInput(int)> onPresent;
  std::function<platform::ViewerInput(int)> onIdle;
  std::vector<int> idleFrames;  // the frame on show at each Idle

 private:
  int presented_ = 0;
  int shown_ = -1;
};

class PacedRun : public testing::Test {
 protected:
  // A whole run with seed 5 recorded as a GIF and an animated PNG named by `name`; the exit status.
  int Run(const std::string& name, double rate, platform::Monitor* monitor) {
    Distance = InitialDistance;
    DistanceStep = InitialDistanceStep;
    std::vector<std::unique_ptr<platform::FrameObserver>> recorders;
    platform::HostSettings settings;
    settings.seed = 5;
    settings.rate = rate;
    settings.monitor = monitor;
    for (const char* extension : {".gif", ".png"}) {
      host::RecordingSettings recording;
      recording.path = scratch.path() / (name + extension);
      recording.frames = AnimationFrames;
      recording.comment = "pacing test";
      recorders.push_back(host::FindRecorder(recording.path)->make(recording));
      settings.observers.push_back(recorders.back().get());
    }
    platform::BeginRun(std::move(settings));
    testing::internal::CaptureStdout();
    const int status = RunAnimation();
    testing::internal::GetCapturedStdout();
    platform::EndRun();
    return status;
  }
  std::string Bytes(const std::string& file) const {
    std::ifstream in(scratch.path() / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  testing_support::ScratchFolder scratch;
};

TEST_F(PacedRun, PausedSteppedAndSpedUpRecordsTheSameFilesAsUnpaced) {
  ScriptedViewer viewer;
  std::vector<double> rates;
  // The rate is read a frame after each change: a control takes effect once Present returns it.
  viewer.onPresent = [&](int frame) {
    if (frame % 100 == 1) rates.push_back(platform::CurrentPace().rate);
    platform::ViewerInput input;
    if (frame == 20) input.pacing.push_back(platform::PaceControl::TogglePause);
    if (frame == 100) input.pacing.push_back(platform::PaceControl::Faster);
    if (frame == 200) input.pacing.push_back(platform::PaceControl::Slower);
    if (frame == 300) input.pacing.push_back(platform::PaceControl::StartingRate);
    return input;
  };
  // Held at frame 20, it steps through three frames, then goes on.
  viewer.onIdle = [&](int frame) {
    platform::ViewerInput input;
    if (platform::CurrentPace().paused)
      input.pacing.push_back(frame < 23 ? platform::PaceControl::Step : platform::PaceControl::TogglePause);
    return input;
  };
  ASSERT_EQ(Run("paced", 1000.0, &viewer), platform::ExitFinished);
  ASSERT_EQ(Run("unpaced", 0.0, nullptr), platform::ExitFinished);
  EXPECT_EQ(viewer.idleFrames, (std::vector<int>{20, 21, 22, 23})) << "one frame a step while paused";
  EXPECT_EQ(rates, (std::vector<double>{1000.0, 2000.0, 1000.0, 1000.0}));
  for (const char* extension : {".gif", ".png"}) {
    EXPECT_FALSE(Bytes(std::string("unpaced") + extension).empty());
    EXPECT_TRUE(Bytes(std::string("paced") + extension) == Bytes(std::string("unpaced") + extension))
        << extension << " differs";
  }
}

TEST_F(PacedRun, AViewerLeavingDuringALongFrameEndsItAndFinishesTheRestAtOnce) {
  ScriptedViewer viewer;
  viewer.onIdle = [](int) { return platform::ViewerInput{.left = true, .pacing = {}}; };
  EXPECT_EQ(Run("left", platform::SlowestRate, &viewer), platform::ExitCtrlBreak);
  EXPECT_EQ(viewer.idleFrames, std::vector<int>{0}) << "answered while the first frame was held";
}

// A loop's viewer: keeps when each frame came and the first frames of each run. The last frames
// of each run and the first ones of the next are shown at a slow rate, from a moment it keeps,
// the rest of a run at the fastest, so that a pause at the turn shows against the slow pace.
class LoopViewer : public platform::Monitor {
 public:
  using Clock = std::chrono::steady_clock;  // the monotonic clock, as the pacer's
  static constexpr double TurnRate = 20.0;
  static constexpr int Runs = 5;
  static constexpr int KeptFrames = 4;
  // Shown at the slow rate from the moment the frame before it ends.
  static constexpr int FirstSlowFrame = AnimationFrames - KeptFrames;

  void Open(platform::RunSeed) override {}
  platform::ViewerInput Present(platform::FramePixels frame) override {
    const int run = presented_ / AnimationFrames;
    const int index = presented_ % AnimationFrames;
    ++presented_;
    shownAt.push_back(Clock::now());
    platform::ViewerInput input;
    if (index < KeptFrames) firstFrames[run].emplace_back(frame.begin(), frame.end());
    if (index == KeptFrames) input.pacing.assign(10, platform::PaceControl::Faster);
    // Paused and resumed: the frame on show ends when Present returns, and the slow rate counts
    // from then; this moment is before it, so a frame due by it is never early.
    if (index == FirstSlowFrame - 1) {
      input.pacing = {platform::PaceControl::StartingRate, platform::PaceControl::TogglePause,
                      platform::PaceControl::TogglePause};
      slowFrom.push_back(Clock::now());
    }
    input.left = run == Runs - 1 && index == KeptFrames;
    return input;
  }
  platform::ViewerInput Idle(platform::FramePixels) override { return {}; }
  void Close() override {}
  void Abandon() noexcept override {}

  std::vector<Clock::time_point> shownAt;
  std::vector<Clock::time_point> slowFrom;  // in each run
  std::vector<std::vector<std::uint8_t>> firstFrames[Runs];

 private:
  int presented_ = 0;
};

TEST_F(PacedRun, ALoopsLaterRunsAreItsFirstAgainAndFollowItWithoutAPause) {
  LoopViewer viewer;
  ReloadSceneData();
  platform::HostSettings settings;
  settings.seed = 5;
  settings.rate = LoopViewer::TurnRate;
  settings.monitor = &viewer;
  settings.loop = true;
  platform::BeginRun(std::move(settings));
  testing::internal::CaptureStdout();
  const int status = RunAnimationLoop([] { return std::optional<std::uint32_t>(5); });
  testing::internal::GetCapturedStdout();
  platform::EndRun();
  EXPECT_EQ(status, platform::ExitCtrlBreak) << "the viewer left during the last run";
  ASSERT_EQ(viewer.shownAt.size(), LoopViewer::Runs * AnimationFrames) << "each run shows every frame";
  ASSERT_EQ(viewer.slowFrom.size(), static_cast<std::size_t>(LoopViewer::Runs));
  const auto seconds = [](LoopViewer::Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  constexpr double Frame = 1.0 / LoopViewer::TurnRate;
  // When each run's last slow frames have had their time, and so the next run should start.
  constexpr double SlowFrames = AnimationFrames - LoopViewer::FirstSlowFrame;
  // A frame may come late on a loaded machine, never early: where the next run starts shows in
  // the earliest of its frames that its pace allows, and the quickest turn tells.
  double quickestTurn = 1e9;
  for (int run = 0; run + 1 < LoopViewer::Runs; ++run) {
    EXPECT_TRUE(viewer.firstFrames[run + 1] == viewer.firstFrames[0]) << "run " << run + 2 << " is not the first again";
    const LoopViewer::Clock::time_point due = viewer.slowFrom[run];
    double start = 1e9;
    for (int index = 1; index < LoopViewer::KeptFrames; ++index) {
      const LoopViewer::Clock::time_point shown = viewer.shownAt[(run + 1) * AnimationFrames + index];
      start = std::min(start, seconds(shown - due) - (SlowFrames + index) * Frame);
    }
    EXPECT_GE(start, -0.001) << "run " << run + 2 << " started before the last frame of run " << run + 1
                             << " had its time, or rushed its first frames";
    quickestTurn = std::min(quickestTurn, start);
  }
  EXPECT_LT(quickestTurn, Frame / 2) << "the next run starts a pause after the last frame of the run before";
}

}  // namespace
}  // namespace dotsphere
