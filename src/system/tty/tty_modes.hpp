#pragma once
// The controlling terminal while the animation runs, and giving it back on every way out,
// signal handlers included. The run holds the terminal only while it is the terminal's
// foreground job: in the background it changes nothing, and it takes the terminal when it is
// brought to the foreground.

#include <chrono>
#include <string>
#include <string_view>

namespace dotsphere::platform::terminal {

// The run wants the terminal's settings: saves them and turns off its echo of control
// characters, so that a Ctrl-C shows as the program's "^C" alone; in the background, only once
// it is brought to the foreground. Does nothing when stdin is no terminal.
void TakeOver();

// Also stops the echo of typed keys, which would scribble over a picture drawn in the terminal.
void SuppressEcho();

// Takes the settings now if the run wants them and has become the foreground job meanwhile
// (a job started in the background and brought forward is not told).
void Reclaim() noexcept;

// Whether the terminal on standard output is free to draw on: no other job has it. A terminal
// that is not the controlling one knows no jobs, and is.
bool InForeground() noexcept;

// What to write to stdout to give the screen back (leave the alternate screen, show the
// cursor): set when the screen is taken, empty once it is given back. Kept in static storage
// for the signal path, at most 128 bytes.
void SetRestoreSequence(std::string_view sequence);

// Whether the screen is taken: a restore sequence is set and no stop has given it back since.
bool ScreenHeld() noexcept;

// Whether stderr shows a line of the program's that is rewritten in place (a progress line):
// giving the terminal back erases it, so that the shell's prompt does not follow it.
void SetErrorLineShown(bool shown) noexcept;

// Writes `queries` to stdout when stdin is the same terminal and the run is its foreground job,
// and collects the answers until the primary device attributes answer (which `queries` must end
// with) arrives or `wait` passes; keys typed meanwhile stay for the shell. Answers that have not
// come by then are waited for, until `patience` after the queries, before the terminal is given
// back, so that none of them reaches the shell as typed input.
std::string AskTerminal(std::string_view queries, std::chrono::milliseconds wait, std::chrono::milliseconds patience);

// Reads and drops the answers still on their way, as above. Async-signal-safe.
void AwaitAnswers() noexcept;

// Writes the restore sequence, takes in the answers still on their way and puts the saved
// settings back. Never blocks on the terminal's reader: output still queued is dropped first,
// and what cannot be written at once is given up. Never stops the process from the background.
// Async-signal-safe; safe to call more than once.
void GiveBack() noexcept;

// For a stop (Ctrl-Z): gives the terminal back like GiveBack; the run still wants it.
// Async-signal-safe.
void Suspend() noexcept;

// After a stop: in the foreground takes the settings again (those it has now are the ones to
// give back); in the background gives back whatever a stop that could not be seen (SIGSTOP)
// left taken. Async-signal-safe.
void Resume() noexcept;

// Drops keystrokes typed during the run, so that they do not reach the shell afterwards; in the
// background they are not the run's to drop.
void DiscardPendingInput();

}  // namespace dotsphere::platform::terminal
