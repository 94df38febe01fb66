#pragma once

namespace dotsphere::platform {

// Writes "Runtime error NNN at WHERE." to standard output and ends the process with `code`,
// leaving the graphics mode as it is.
[[noreturn]] void RuntimeError(int code, const char* where);

}  // namespace dotsphere::platform
