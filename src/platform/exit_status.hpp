#pragma once
// How a run ends, as the process's exit status. 0, 215 and 255 are the original program's own;
// the others are for what only the host can get wrong.

namespace dotsphere::platform {

inline constexpr int ExitFinished = 0;
// A file could not be written, or the chosen monitor could not be opened; also --help or
// --version not written whole, silently when their reader went away.
inline constexpr int ExitHostFailure = 1;
inline constexpr int ExitUsage = 2;
// Runtime error 215: the runtime error's code is the exit status.
inline constexpr int ExitIntegerOverflow = 215;
inline constexpr int ExitCtrlBreak = 255;
inline constexpr int ExitNoCoprocessor = 255;

// Ended from outside (SIGHUP, SIGTERM) after giving the terminal back, as a shell reports a
// process killed by that signal.
constexpr int ExitOnSignal(int signalNumber) { return 128 + signalNumber; }

}  // namespace dotsphere::platform
