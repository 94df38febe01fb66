#pragma once
// What reaches the process from outside while it runs (an interrupt, an ending, a stop and a
// continue, a resized terminal), in terms every platform can provide.

#include <span>
#include <string_view>

namespace dotsphere::platform {

// Installs the run's handling, as TakeOverSignals (platform/host_seam.hpp) describes it: an interrupt calls
// NoteCtrlBreak; an ending gives the terminal back (terminal::GiveBack), removes every
// temporary (RemoveTemporaries) and ends the process with ExitOnSignal; a stop gives the
// terminal back (terminal::Suspend) and the continue takes it again (terminal::Resume). Any
// other signal that ends a process by default does the same as an ending, then ends the
// process by that signal. Called once before RemoveSignalHandlers.
void InstallSignalHandlers();
// Puts back the handling InstallSignalHandlers replaced.
void RemoveSignalHandlers() noexcept;

// Whether the process was continued after a stop (Ctrl-Z) since the last call: the pacing
// then starts again from there.
bool TakeContinued() noexcept;

// Calls `onResize` whenever the terminal's size changes, until StopWatchingTerminalSize. It
// runs as a signal handler: it may only set a flag.
void WatchTerminalSize(void (*onResize)(int));
void StopWatchingTerminalSize() noexcept;

// A signal that ends a run from outside, after the terminal is given back and every temporary
// removed, with the exit status ExitOnSignal(number).
struct EndingSignal {
  std::string_view name;  // as a shell's kill names it, such as "SIGTERM"
  int number;
  std::string_view key = {};  // the key that sends it from a terminal, such as "Ctrl-\\", or none
  // Where the system has no such signal: what stands for it, in words for the help ("its
  // console was closed").
  std::string_view cause = {};
};
std::span<const EndingSignal> EndingSignals();

}  // namespace dotsphere::platform
