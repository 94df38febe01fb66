#pragma once
// The screensaver held off while the animation moves in a window of the program's own.

#include <chrono>

struct SDL_Window;

namespace dotsphere::host {

class ScreenAwake {
 public:
  // As a video player does: a screensaver may start while the picture stands still, never while
  // it moves. Another program's window is drawn into for that screensaver, which must see the
  // user's absence as it is: the monitor passes false for it.
  void Keep(SDL_Window* window, bool awake);

 private:
  bool keepingAwake_ = false;                               // the screensaver held off through SDL
  std::chrono::steady_clock::time_point nextActivityNote_;  // to the X server; never yet: none
};

}  // namespace dotsphere::host
