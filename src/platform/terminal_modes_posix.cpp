#include "platform/terminal_modes.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>

namespace dotsphere::platform::terminal {

namespace {

// Static storage only: GiveBack runs in signal handlers.
volatile std::sig_atomic_t settingsSaved = 0;
termios original{};
std::array<char, 128> restoreSequence{};
volatile std::sig_atomic_t restoreLength = 0;
// What the run turned off, to turn off again after a stop; and what a stop gave back.
volatile std::sig_atomic_t clearedFlags = 0;
volatile std::sig_atomic_t suspended = 0;
volatile std::sig_atomic_t suspendedSettings = 0;
volatile std::sig_atomic_t suspendedRestoreLength = 0;
volatile std::sig_atomic_t errorLineShown = 0;

// Writes what fits at once: a stalled terminal must not hold up the way out.
void WriteWithoutWaiting(int descriptor, const char* bytes, std::size_t length) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
  for (std::size_t written = 0; written < length;) {
    const ssize_t count = write(descriptor, bytes + written, length - written);
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  // The open file is shared with the shell, which expects it blocking.
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags);
}

// Changing a terminal from a background job would stop the process (SIGTTOU).
bool OwnsTerminal() { return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void ClearLocalFlags(tcflag_t flags) {
  if (settingsSaved == 0) return;
  termios changed{};
  if (tcgetattr(STDIN_FILENO, &changed) != 0) return;
  changed.c_lflag &= ~flags;
  clearedFlags = static_cast<std::sig_atomic_t>(static_cast<tcflag_t>(clearedFlags) | flags);
  tcsetattr(STDIN_FILENO, TCSANOW, &changed);
}

}  // namespace

void TakeOver() {
  if (settingsSaved != 0 || !OwnsTerminal() || tcgetattr(STDIN_FILENO, &original) != 0) return;
  settingsSaved = 1;
  clearedFlags = 0;
  ClearLocalFlags(ECHOCTL);
}

void SuppressEcho() { ClearLocalFlags(ECHO); }

void SetRestoreSequence(std::string_view sequence) {
  restoreLength = 0;
  const std::size_t length = std::min(sequence.size(), restoreSequence.size());
  std::copy_n(sequence.begin(), length, restoreSequence.begin());
  restoreLength = static_cast<std::sig_atomic_t>(length);
}

void GiveBack() noexcept {
  const auto length = static_cast<std::size_t>(restoreLength);
  restoreLength = 0;
  if (length > 0) {
    // Never wait on the terminal's reader, which may have stopped the output (^S) or stalled:
    // drop the frame still queued, let the output flow, and write what fits without blocking.
    termios output{};
    const bool terminal = tcgetattr(STDOUT_FILENO, &output) == 0;
    if (terminal) {
      tcflush(STDOUT_FILENO, TCOFLUSH);
      tcflow(STDOUT_FILENO, TCOON);
      // Output stopped with ^S flows again only when flow control is switched off.
      termios flowing = output;
      flowing.c_iflag &= ~static_cast<tcflag_t>(IXON);
      tcsetattr(STDOUT_FILENO, TCSANOW, &flowing);
    }
    WriteWithoutWaiting(STDOUT_FILENO, restoreSequence.data(), length);
    if (terminal) tcsetattr(STDOUT_FILENO, TCSANOW, &output);
  }
  if (errorLineShown != 0) {
    errorLineShown = 0;
    constexpr std::string_view EraseLine = "\r\033[K";
    WriteWithoutWaiting(STDERR_FILENO, EraseLine.data(), EraseLine.size());
  }
  if (settingsSaved != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &original);
    settingsSaved = 0;
  }
}

void SetErrorLineShown(bool shown) noexcept { errorLineShown = shown ? 1 : 0; }

void Suspend() noexcept {
  if (settingsSaved == 0 && restoreLength == 0) return;
  suspendedSettings = settingsSaved;
  suspendedRestoreLength = restoreLength;
  suspended = 1;
  GiveBack();
}

void Resume() noexcept {
  // Continued in the background, the terminal belongs to the shell: take it at the next
  // continue in the foreground.
  if (suspended == 0) return;
  if (suspendedSettings != 0) {
    if (!OwnsTerminal()) return;
    // The shell may have changed the settings meanwhile: those are what to give back now.
    if (tcgetattr(STDIN_FILENO, &original) == 0) {
      settingsSaved = 1;
      termios changed = original;
      changed.c_lflag &= ~static_cast<tcflag_t>(clearedFlags);
      tcsetattr(STDIN_FILENO, TCSANOW, &changed);
    }
  }
  restoreLength = suspendedRestoreLength;
  suspended = 0;
}

void DiscardPendingInput() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace dotsphere::platform::terminal
