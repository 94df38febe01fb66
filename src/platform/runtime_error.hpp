#pragma once

namespace dotsphere::platform {

// Gives the monitor back, so that the message stays on a terminal's screen, then writes
// "Runtime error NNN at WHERE." to standard output and ends the process with `code`.
[[noreturn]] void RuntimeError(int code, const char* where);

}  // namespace dotsphere::platform
