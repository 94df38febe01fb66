#pragma once
// The X11 connection under SDL's window: a server that never answers, a connection that is
// lost, a window destroyed from outside. Xlib would hang, or print its own lines and exit
// without the program's clean-up.

#include <string>

namespace dotsphere::host {

// Whether the X server that DISPLAY names answers within `seconds`. It is asked from a child
// process, so that a server that accepts the connection and then says nothing cannot hang the
// program. True when DISPLAY is not set (there is nothing to wait for).
bool X11ServerAnswers(double seconds);

// Once SDL is connected to X: a lost connection ends the process at once with one line on
// stderr and the run's clean-up; an error about the window (destroyed from outside) is kept
// for TakeWindowError.
void GuardX11Connection();

// What went wrong with the window since the last call, or empty.
std::string TakeWindowError();

}  // namespace dotsphere::host
