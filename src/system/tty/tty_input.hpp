#pragma once
// Keys read from the controlling terminal while the terminal monitor shows the picture.

#include <string>

namespace dotsphere::platform::terminal {

// From now on each key reaches the program as it is typed, without waiting for a line; Ctrl-C,
// Ctrl-\ and Ctrl-Z still send their signals. The terminal's settings as TakeOver saved them
// come back with GiveBack. Does nothing unless standard input is the terminal on standard
// output and the run is its foreground job.
void ReadKeysAsTyped();

// What the terminal has sent since the last call (keys, and any late answers), without waiting;
// empty when nothing came, or where ReadKeysAsTyped did nothing.
std::string TakeTypedBytes();

}  // namespace dotsphere::platform::terminal
