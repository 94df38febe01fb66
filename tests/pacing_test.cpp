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
#include "platform/host.hpp"
#include "platform/pacer.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "scene/scene_data.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere {
namespace {

using platform::Pacer;

// Moments are in nanoseconds, so a frame at 10 a second lasts 100'000'000.
constexpr std::int64_t Second = 1'000'000'000;
constexpr std::int64_t T0 = 1000 * Second;  // any moment on the clock

// A frame ends at the start time plus the count of frames up to and including it, divided by the
// rate: at 10 a second frame 9 is the tenth, so it ends 1 s after T0.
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
  // Were this step remembered, frame 3 would have an end below instead of being held.
  pacer.Step();  // not paused: nothing to step
  pacer.TogglePause(3, T0 + Second / 3);
  EXPECT_TRUE(pacer.Paused());
  EXPECT_EQ(pacer.EndOfFrame(3), std::nullopt);
  pacer.Step();
  ASSERT_TRUE(pacer.EndOfFrame(3));
  EXPECT_LE(*pacer.EndOfFrame(3), T0) << "a step ends the frame on show at once";
  // Ending frame 3 uses up the step, so frame 4 is held without a second pause.
  pacer.FrameEnded(3, T0 + 5 * Second);
  EXPECT_EQ(pacer.EndOfFrame(4), std::nullopt) << "the stepped-to frame is held";
  // Frame 4 ends at the resume, and frame 5 runs from 9 s to 9.1 s; the time spent paused is not
  // made up.
  pacer.TogglePause(4, T0 + 9 * Second);
  EXPECT_FALSE(pacer.Paused());
  EXPECT_EQ(pacer.EndOfFrame(5), T0 + 9 * Second + Second / 10) << "the next frame starts at the resume";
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

// Half of 0.15 is 0.075, below the range, so the rate stops at 0.1; 6000 doubled stops at 10000
// and a second doubling leaves it there. Going back drops 200 straight to 50.
INSTANTIATE_TEST_SUITE_P(Controls, PacerRates,
                         testing::Values(RateCase{70.086, {&Pacer::Faster, &Pacer::Faster}, 4 * 70.086},
                                         RateCase{70.086, {&Pacer::Slower, &Pacer::Faster, &Pacer::Slower}, 70.086 / 2},
                                         RateCase{0.15, {&Pacer::Slower}, platform::SlowestRate},
                                         RateCase{6000, {&Pacer::Faster, &Pacer::Faster}, platform::FastestRate},
                                         RateCase{50, {&Pacer::Faster, &Pacer::Faster, &Pacer::BackToStartingRate}, 50},
                                         RateCase{0, {&Pacer::Faster, &Pacer::Slower}, 0}));  // unpaced stays unpaced

// The new rate counts from the start of frame 4, not from the change. At 20 a second that frame
// ends at 0.45 s, already past when the change comes at 0.5 s; counting from the change would give
// 0.55 s.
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
  // Stopping has to lift the pause already in force as well as disarm later controls; otherwise
  // the frame would be held with nobody left to resume it.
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

// The fields are paused, current rate and starting rate. A pause is named even at the starting
// rate, a rate of 0 becomes a word, and numbers carry no trailing zeros.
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
  void Open() override {}
  Viewer Present(platform::FramePixels) override {
    // Frames count from 0, and the number is set before the callback so that later Idle calls
    // report the same frame.
    shown_ = presented_++;
    if (onPresent) onPresent(shown_);
    return Viewer::Watching;
  }
  Viewer Idle(platform::FramePixels) override {
    idleFrames.push_back(shown_);
    return onIdle ? onIdle(shown_) : Viewer::Watching;
  }
  void Close() override {}
  void Abandon() noexcept override {}

  std::function<void(int)> onPresent;
  std::function<Viewer(int)> onIdle;
  std::vector<int> idleFrames;  // the frame on show at each Idle

 private:
  int presented_ = 0;
  int shown_ = -1;
};

class PacedRun : public testing::Test {
 protected:
  // A whole run with seed 5 recorded as a GIF and an animated PNG named by `name`; the exit status.
  int Run(const std::string& name, double rate, platform::Monitor* monitor) {
    // These outlive a run, so they are put back first; values left by an earlier run could make
    // the recordings differ.
    Distance = InitialDistance;
    DistanceStep = InitialDistanceStep;
    // The settings hold plain pointers to the recorders, so this vector must keep them alive until
    // EndRun has returned.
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
  // A file that cannot be opened gives an empty string, not an error.
  std::string Bytes(const std::string& file) const {
    std::ifstream in(scratch.path() / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  testing_support::ScratchFolder scratch;
};

TEST_F(PacedRun, PausedSteppedAndSpedUpRecordsTheSameFilesAsUnpaced) {
  ScriptedViewer viewer;
  std::vector<double> rates;
  viewer.onPresent = [&](int frame) {
    // Controls act before the rate is sampled, so frame 100 already reports 2000. At frame 300 the
    // rate is back at 1000 anyway, so the last sample repeats it.
    if (frame == 20) platform::ControlPace(platform::PaceControl::TogglePause);
    if (frame == 100) platform::ControlPace(platform::PaceControl::Faster);
    if (frame == 200) platform::ControlPace(platform::PaceControl::Slower);
    if (frame == 300) platform::ControlPace(platform::PaceControl::StartingRate);
    if (frame % 100 == 0) rates.push_back(platform::CurrentPace().rate);
  };
  // Held at frame 20, it steps through three frames, then goes on.
  viewer.onIdle = [&](int frame) {
    // Without this check, a call after the resume would toggle the pause back on.
    if (!platform::CurrentPace().paused) return platform::Monitor::Viewer::Watching;
    platform::ControlPace(frame < 23 ? platform::PaceControl::Step : platform::PaceControl::TogglePause);
    return platform::Monitor::Viewer::Watching;
  };
  ASSERT_EQ(Run("paced", 1000.0, &viewer), platform::ExitFinished);
  ASSERT_EQ(Run("unpaced", 0.0, nullptr), platform::ExitFinished);
  EXPECT_EQ(viewer.idleFrames, (std::vector<int>{20, 21, 22, 23})) << "one frame a step while paused";
  EXPECT_EQ(rates, (std::vector<double>{1000.0, 2000.0, 1000.0, 1000.0}));
  for (const char* extension : {".gif", ".png"}) {
    // Two missing files would compare equal, so the reference must have content.
    EXPECT_FALSE(Bytes(std::string("unpaced") + extension).empty());
    // A plain truth check keeps a failure from printing whole binary files.
    EXPECT_TRUE(Bytes(std::string("paced") + extension) == Bytes(std::string("unpaced") + extension))
        << extension << " differs";
  }
}

// A frame here lasts ten seconds. One entry in idleFrames means that the answer Gone ended the
// first frame and that Idle was not called again for a later one.
TEST_F(PacedRun, AViewerLeavingDuringALongFrameEndsItAndFinishesTheRestAtOnce) {
  ScriptedViewer viewer;
  viewer.onIdle = [](int) { return platform::Monitor::Viewer::Gone; };
  EXPECT_EQ(Run("left", platform::SlowestRate, &viewer), platform::ExitCtrlBreak);
  EXPECT_EQ(viewer.idleFrames, std::vector<int>{0}) << "answered while the first frame was held";
}

// A loop's viewer: keeps when each frame came and the first frames of each run; the last frame
// of each run and the first ones of the next are shown at a slow rate, the rest of a run at the
// fastest, so that a pause at the turn shows as a frame held too long.
class LoopViewer : public platform::Monitor {
 public:
  static constexpr double TurnRate = 20.0;
  static constexpr int Runs = 4;
  static constexpr int KeptFrames = 4;

  void Open() override {}
  Viewer Present(platform::FramePixels frame) override {
    const int run = presented_ / AnimationFrames;
    const int index = presented_ % AnimationFrames;
    ++presented_;
    shownAt.push_back(std::chrono::steady_clock::now());
    if (index < KeptFrames) firstFrames[run].emplace_back(frame.begin(), frame.end());
    if (index == KeptFrames)
      for (int i = 0; i < 10; ++i) platform::ControlPace(platform::PaceControl::Faster);
    // From the frame after this one on, the slow rate from now: the fastest may not have been kept up.
    if (index == AnimationFrames - KeptFrames - 1) {
      platform::ControlPace(platform::PaceControl::StartingRate);
      platform::ControlPace(platform::PaceControl::TogglePause);
      platform::ControlPace(platform::PaceControl::TogglePause);
    }
    return run == Runs - 1 && index == KeptFrames ? Viewer::Gone : Viewer::Watching;
  }
  Viewer Idle(platform::FramePixels) override { return Viewer::Watching; }
  void Close() override {}
  void Abandon() noexcept override {}

  // How long frame `index` of `run` was on show before the next one came.
  double Shown(int run, int index) const {
    const std::size_t at = static_cast<std::size_t>(run) * AnimationFrames + index;
    return std::chrono::duration<double>(shownAt.at(at + 1) - shownAt.at(at)).count();
  }

  std::vector<std::chrono::steady_clock::time_point> shownAt;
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
  constexpr double Frame = 1.0 / LoopViewer::TurnRate;
  // A frame is never cut short; a late one only on a loaded machine now and then, so of the turns
  // the quickest tells.
  double quickestTurn = 1e9;
  for (int run = 0; run + 1 < LoopViewer::Runs; ++run) {
    EXPECT_TRUE(viewer.firstFrames[run + 1] == viewer.firstFrames[0]) << "run " << run + 2 << " is not the first again";
    const double turn = viewer.Shown(run, AnimationFrames - 1);
    quickestTurn = std::min(quickestTurn, turn);
    EXPECT_GE(turn, 0.9 * Frame) << "the last frame of run " << run + 1 << " was cut short";
    for (int index = 0; index + 1 < LoopViewer::KeptFrames; ++index)
      EXPECT_GE(viewer.Shown(run + 1, index), 0.9 * Frame) << "run " << run + 2 << " rushed frame " << index;
  }
  EXPECT_LT(quickestTurn, 1.5 * Frame) << "the last frame of a run is held past its time before the next run";
}

}  // namespace
}  // namespace dotsphere
