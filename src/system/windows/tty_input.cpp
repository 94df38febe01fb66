#include "system/tty/tty_input.hpp"
#include "system/windows/tty_console.hpp"

namespace dotsphere::platform::terminal {

namespace {

bool reading = false;

}  // namespace

// The console's own line editing and echo off; Ctrl-C and Ctrl-Break still reach the control
// handler. The saved modes come back with GiveBack.
void ReadKeysAsTyped() { reading = ConsoleKeysAsTyped(); }

std::string TakeTypedBytes() {
  if (!reading) return {};
  return TakeConsoleInput();
}

}  // namespace dotsphere::platform::terminal
