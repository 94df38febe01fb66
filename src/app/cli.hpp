#pragma once

#include <span>

namespace dotsphere::app {

// The whole program: arguments without the program name; returns the exit status.
int RunCommandLine(std::span<const char* const> arguments);

}  // namespace dotsphere::app
