#pragma once
// Frame pacing: frame k ends at start + (k + 1) / rate, so a late frame does not shift the ones
// after it. The viewer may pause, step one frame at a time while paused, halve or double the
// rate and go back to the rate the run started with: only the pacing changes, never a frame.
// Times are nanoseconds on the monotonic clock (system/monotonic_clock.hpp).

#include <cstdint>
#include <optional>
#include <string>

namespace dotsphere::platform {

// SlowestRate to FastestRate (platform.hpp) as messages and help write it: "0.1 to 10000".
std::string RateRange();

class Pacer {
 public:
  // rate in frames a second; 0 never waits. Halving and doubling keep a paced rate within
  // SlowestRate to FastestRate (platform.hpp).
  explicit Pacer(double rate = 0.0) : rate_(rate), startingRate_(rate) {}

  // Frame frameIndex starts at `now`, and the ones after it follow at the rate from there: after
  // the process was stopped (Ctrl-Z), the frames it missed are not rushed through.
  void StartFrom(int frameIndex, std::int64_t now);

  // When frame frameIndex has had its time on screen: none while paused (unless a step was
  // asked for), and a time long past when it need not wait.
  std::optional<std::int64_t> EndOfFrame(int frameIndex) const;
  // Frame frameIndex ended at `now`: a step asked for is used up.
  void FrameEnded(int frameIndex, std::int64_t now);
  // Frame frameIndex is drawn and handed on at `now`: late when its time on screen is already
  // over, so that it was never seen when it was due.
  void FrameReady(int frameIndex, std::int64_t now);
  int LateFrames() const { return lateFrames_; }

  // The viewer's controls, while frame frameIndex is on show.
  void TogglePause(int frameIndex, std::int64_t now);
  void Step();  // while paused: the frame on show ends, the next one is shown and held
  void Slower(int frameIndex, std::int64_t now) { SetRate(frameIndex, now, rate_ / 2.0); }
  void Faster(int frameIndex, std::int64_t now) { SetRate(frameIndex, now, rate_ * 2.0); }
  void BackToStartingRate(int frameIndex, std::int64_t now) { SetRate(frameIndex, now, startingRate_); }
  // From now on never waits and takes no control (the viewer has gone).
  void Stop();

  bool Paused() const { return paused_; }
  double Rate() const { return rate_; }
  double StartingRate() const { return startingRate_; }

 private:
  void SetRate(int frameIndex, std::int64_t now, double rate);
  std::int64_t StartOf(int frameIndex) const;

  double rate_;
  double startingRate_;
  bool paused_ = false;
  bool stepping_ = false;  // a step asked for while paused, not yet taken
  bool stopped_ = false;
  std::int64_t start_ = 0;  // when firstFrame_ starts
  int firstFrame_ = 0;
  int lateFrames_ = 0;
};

}  // namespace dotsphere::platform
