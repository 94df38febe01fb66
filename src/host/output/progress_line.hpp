#pragma once
// "recording FILE: 120/400 frames (30%)" on stderr, rewritten in place, for a recording that
// takes long enough for someone to wonder, and "finishing FILE: 280 of 400 frames left" once
// the run is over but not the recording; erased when it is done.

#include <chrono>
#include <string>
#include <string_view>

namespace dotsphere::host {

class ProgressLine {
 public:
  // Shows nothing unless `enabled`, or, for what is left once the run is over, `enabledOnceOver`.
  // `label` (a file name) is shown with its control characters escaped, so that a name cannot
  // drive the terminal.
  ProgressLine(bool enabled, std::string_view label, int total, bool enabledOnceOver = false);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `done` of the total are stored; shown once a second has passed, at most ten times a second.
  void Update(int done);
  // The same once the run is over and the recording goes on behind it: says how many are left.
  void UpdateLeft(int done);
  // Takes the line away again, if it was shown.
  void Clear() noexcept;

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool enabledOnceOver_;
  std::string label_;
  int total_;
  void Show(const std::string& text);

  Clock::time_point start_;
  Clock::time_point lastShown_{};
  bool shown_ = false;
};

// Whether stderr is a terminal that a progress line can be rewritten on.
bool StderrIsTerminal();

}  // namespace dotsphere::host
