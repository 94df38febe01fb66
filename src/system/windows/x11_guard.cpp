// SDL's windows on Windows are the system's own, not X11's: there is no X connection to ask or
// watch, and a window closed from outside arrives as a closed window.

#include "system/x11_guard.hpp"

namespace dotsphere::platform {

void UseOnlyARunningSessionBus() {}

X11Answer AskX11Server(double) { return X11Answer::Accepted; }

bool X11ServerLacksTheScreen(double) { return false; }

void GuardX11Connection() {}

std::string TakeWindowError() { return {}; }

bool WindowStillThere(SDL_Window*) { return true; }

bool NoteX11Activity(SDL_Window*) { return false; }

bool FindX11Window(std::uint32_t&, std::string& reason) {
  reason = "this system has no X windows";
  return false;
}

void FollowForeignWindow(SDL_Window*) {}

bool MapWithin(SDL_Window*, double) { return true; }

void PrepareToDestroy(SDL_Window*) {}

}  // namespace dotsphere::platform
