#include "host/window/screen_awake.hpp"

#include <SDL.h>

#include <chrono>

#include "system/x11_guard.hpp"

namespace dotsphere::host {

namespace {

// Within the shortest time an X server waits for input before its screensaver starts, a second.
constexpr auto ActivityNoteEvery = std::chrono::milliseconds(500);

}  // namespace

void ScreenAwake::Keep(SDL_Window* window, bool awake) {
  // SDL's switch back on leaves the X server's screensaver held off for good wherever no
  // session bus takes SDL's request: on X11 the server hears, every so often, that someone is
  // there instead.
  if (awake && std::chrono::steady_clock::now() >= nextActivityNote_ && platform::NoteX11Activity(window)) {
    nextActivityNote_ = std::chrono::steady_clock::now() + ActivityNoteEvery;
    return;
  }
  if (awake == keepingAwake_ || nextActivityNote_ != std::chrono::steady_clock::time_point{}) return;
  if (awake)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
  keepingAwake_ = awake;
}

}  // namespace dotsphere::host
