#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dotsphere::app {

// The whole program: arguments without the program name; returns the exit status.
int RunCommandLine(std::span<const char* const> arguments);

// `text` on one line and harmless to a terminal: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 as \n, \t, \r or \xNN.
std::string EscapeControls(std::string_view text);

}  // namespace dotsphere::app
