#pragma once
// Frame pacing on a monotonic clock: frame k ends at start + (k + 1) / rate, so a late frame
// does not shift the ones after it.

#include <cstdint>

namespace dotsphere::platform {

class Pacer {
 public:
  // rate in frames a second; 0 never waits.
  explicit Pacer(double rate = 0.0) : rate_(rate) {}

  void Start();
  // Frame frameIndex starts now, and the ones after it follow at the rate from here: after the
  // process was stopped (Ctrl-Z), the frames it missed are not rushed through.
  void StartFrom(int frameIndex);
  // Sleeps until frame frameIndex has had its time on screen.
  void WaitForEndOfFrame(int frameIndex) const;
  // From now on never waits (the viewer has gone).
  void Stop() { rate_ = 0.0; }

 private:
  double rate_;
  std::int64_t start_ = 0;  // nanoseconds on the platform's monotonic clock
  int firstFrame_ = 0;      // the frame that starts at start_
};

}  // namespace dotsphere::platform
