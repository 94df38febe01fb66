#pragma once
// The controlling terminal while the animation runs, and giving it back on every way out,
// signal handlers included.

#include <string_view>

namespace dotsphere::platform::terminal {

// Saves the terminal's settings and turns off its own echo of control characters, so that a
// Ctrl-C shows as the program's "^C" alone. Does nothing when stdin is not our terminal.
void TakeOver();

// Also stops the echo of typed keys, which would scribble over a picture drawn in the terminal.
void SuppressEcho();

// What to write to stdout when the terminal is given back (leave the alternate screen, show
// the cursor); empty for none. Kept in static storage for the signal path, at most 128 bytes.
void SetRestoreSequence(std::string_view sequence);

// Whether stderr shows a line of the program's that is rewritten in place (a progress line):
// giving the terminal back erases it, so that the shell's prompt does not follow it.
void SetErrorLineShown(bool shown) noexcept;

// Writes the restore sequence and puts the saved settings back. Never blocks: output still
// queued for the terminal is dropped first, and what cannot be written at once is given up.
// Async-signal-safe; safe to call more than once.
void GiveBack() noexcept;

// For a stop (Ctrl-Z): gives the terminal back like GiveBack, remembering what was taken.
// Async-signal-safe.
void Suspend() noexcept;

// After the stop: takes the terminal again as it was taken before, with the settings it has
// now as the ones to give back, once the process is the terminal's foreground job again.
// Async-signal-safe.
void Resume() noexcept;

// Drops keystrokes typed during the run, so that they do not reach the shell afterwards.
void DiscardPendingInput();

}  // namespace dotsphere::platform::terminal
