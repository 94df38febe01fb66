#include "system/tty/tty_modes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "system/posix/signals_held.hpp"
#include "system/tty/tty_answers.hpp"
#include "system/tty/tty_escapes.hpp"

namespace dotsphere::platform::terminal {

namespace {

// Static storage only: GiveBack runs in signal handlers.
volatile std::sig_atomic_t wanted = 0;  // the run takes the settings whenever it is in the foreground
volatile std::sig_atomic_t settingsSaved = 0;
termios original{};
// What the run turns off, to turn off again whenever it takes the settings.
volatile std::sig_atomic_t clearedFlags = 0;
std::array<char, 128> restoreSequence{};
volatile std::sig_atomic_t restoreLength = 0;
volatile std::sig_atomic_t errorLineShown = 0;
// Queries whose answers have not all come yet.
volatile std::sig_atomic_t answersAwaited = 0;
timespec answersDeadline{};
AnswerFilter answerFilter;

// With these held, changing or reading the terminal from the background fails or goes ahead
// instead of stopping the process.
SignalsHeld BackgroundAccess() noexcept { return SignalsHeld{SIGTTOU, SIGTTIN}; }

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

// A terminal that is not the controlling one has no foreground job: tcgetpgrp fails.
bool ForegroundOn(int descriptor) noexcept {
  const pid_t group = tcgetpgrp(descriptor);
  return group < 0 || group == getpgrp();
}

// Changing the settings from a background job would stop the process (SIGTTOU).
bool OwnsSettings() noexcept { return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void TakeSettings() noexcept {
  if (wanted == 0 || settingsSaved != 0 || !OwnsSettings() || tcgetattr(STDIN_FILENO, &original) != 0) return;
  termios changed = original;
  changed.c_lflag &= ~static_cast<tcflag_t>(clearedFlags);
  settingsSaved = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &changed);
}

void ReleaseScreen() noexcept {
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
    WriteWithoutWaiting(STDERR_FILENO, escapes::ClearLine.data(), escapes::ClearLine.size());
  }
}

void ReleaseSettings() noexcept {
  if (settingsSaved == 0) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &original);
  settingsSaved = 0;
}

long MillisecondsUntil(const timespec& deadline) noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1'000'000;
}

// Feeds what the terminal sends to the filter until the answers are complete or `deadline`
// passes, then what else has come already, so that the keys among it keep their order.
void CollectAnswers(const timespec& deadline) noexcept {
  while (true) {
    const long left = answerFilter.Complete() ? 0 : std::max(MillisecondsUntil(deadline), 0L);
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char buffer[256];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The terminal is gone (hung up).
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i) answerFilter.Feed(buffer[i]);
  }
}

// Puts the keys read among the answers back into the terminal's input, for the shell. Where
// the system refuses that (TIOCSTI switched off), they are lost.
void ReturnKeys() noexcept {
  const std::string_view keys = answerFilter.Keys();
  if (keys.empty()) return;
  termios current{};
  if (tcgetattr(STDIN_FILENO, &current) != 0) return;
  // Taken in as they stand: no line editing, no echo and no Ctrl-C made of them.
  termios quiet = current;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  for (const char key : keys) ioctl(STDIN_FILENO, TIOCSTI, &key);
  tcsetattr(STDIN_FILENO, TCSANOW, &current);
}

// The answers come without a line end: read them byte by byte, and show none of them.
bool ReadRaw(termios& saved) noexcept {
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

bool WriteQueries(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(STDOUT_FILENO, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

timespec After(std::chrono::milliseconds duration) {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  const long long nanoseconds = at.tv_nsec + static_cast<long long>(duration.count() % 1000) * 1'000'000;
  at.tv_sec += static_cast<time_t>(duration.count() / 1000 + nanoseconds / 1'000'000'000);
  at.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  return at;
}

}  // namespace

void TakeOver() {
  if (wanted != 0) return;
  const SignalsHeld held{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
  clearedFlags = ECHOCTL;
  wanted = 1;
  TakeSettings();
}

void SuppressEcho() {
  const SignalsHeld held{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
  clearedFlags = static_cast<std::sig_atomic_t>(static_cast<tcflag_t>(clearedFlags) | ECHO);
  termios changed{};
  if (settingsSaved == 0 || tcgetattr(STDIN_FILENO, &changed) != 0) return;
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &changed);
}

void Reclaim() noexcept {
  if (wanted == 0 || settingsSaved != 0) return;
  const SignalsHeld held{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
  TakeSettings();
}

bool InForeground() noexcept { return ForegroundOn(STDOUT_FILENO); }

void SetRestoreSequence(std::string_view sequence) {
  restoreLength = 0;
  const std::size_t length = std::min(sequence.size(), restoreSequence.size());
  std::copy_n(sequence.begin(), length, restoreSequence.begin());
  restoreLength = static_cast<std::sig_atomic_t>(length);
}

bool ScreenHeld() noexcept { return restoreLength > 0; }

void SetErrorLineShown(bool shown) noexcept { errorLineShown = shown ? 1 : 0; }

std::string AskTerminal(std::string_view queries, std::chrono::milliseconds wait, std::chrono::milliseconds patience) {
  std::string answers;
  if (!SameTerminal(STDIN_FILENO, STDOUT_FILENO) || !OwnsSettings()) return answers;
  // A stop while the answers come in would give the settings back under the wait's feet.
  const SignalsHeld held{SIGTSTP, SIGCONT, SIGTTOU, SIGTTIN};
  termios saved{};
  if (!ReadRaw(saved)) return answers;
  answerFilter.Reset();
  answersDeadline = After(patience);
  answersAwaited = 1;
  if (WriteQueries(queries)) {
    CollectAnswers(After(wait));
    answers.assign(answerFilter.Answers());
    // Otherwise the keys read so far go back with those read at the end, in their order.
    if (answerFilter.Complete()) {
      ReturnKeys();
      answersAwaited = 0;
    }
  } else {
    answersAwaited = 0;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return answers;
}

void AwaitAnswers() noexcept {
  if (answersAwaited == 0) return;
  answersAwaited = 0;
  const SignalsHeld held = BackgroundAccess();
  // In the background the input is the shell's: what comes is for it to read.
  termios saved{};
  if (!OwnsSettings() || !ReadRaw(saved)) return;
  CollectAnswers(answersDeadline);
  answerFilter.Finish();
  ReturnKeys();
  answerFilter.Reset();
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void GiveBack() noexcept {
  const SignalsHeld held = BackgroundAccess();
  wanted = 0;
  ReleaseScreen();
  AwaitAnswers();
  ReleaseSettings();
}

void Suspend() noexcept {
  const SignalsHeld held = BackgroundAccess();
  ReleaseScreen();
  AwaitAnswers();
  ReleaseSettings();
}

void Resume() noexcept {
  if (OwnsSettings()) {
    TakeSettings();
    return;
  }
  const SignalsHeld held = BackgroundAccess();
  ReleaseScreen();
  ReleaseSettings();
}

void DiscardPendingInput() {
  if (isatty(STDIN_FILENO) && OwnsSettings()) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace dotsphere::platform::terminal
