#pragma once
// The console's input as the terminal monitor reads it: keys and a terminal's answers alike, as
// the bytes a terminal would send. Windows only.

#include <string>

namespace dotsphere::platform::terminal {

// Puts the console's input into the mode in which keys come one at a time, as the bytes a
// terminal sends (escape sequences for the keys that have them), with Ctrl-C and Ctrl-Break
// still signals; false when standard input and output are not both a console.
bool ConsoleKeysAsTyped();

// The keys that are waiting, as UTF-8, without waiting for more.
std::string TakeConsoleInput();

}  // namespace dotsphere::platform::terminal
