#pragma once
// The controlling terminal's settings while the animation runs.

#include <termios.h>

namespace dotsphere::platform {

// Turns off the terminal's own echo of control characters, so that a Ctrl-C shows as the
// program's "^C" alone; Restore puts the saved settings back.
class ControlEchoSuppressor {
 public:
  void Suppress();
  void Restore() noexcept;

 private:
  bool saved_ = false;
  termios original_{};
};

// Drops keystrokes typed during the run, so that they do not reach the shell afterwards.
void DiscardPendingInput();

}  // namespace dotsphere::platform
