#include "platform/signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "platform/exit_status.hpp"
#include "platform/host.hpp"
#include "platform/temporary_files.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere::platform {

namespace {

volatile std::sig_atomic_t continuedFlag = 0;

constexpr std::array Endings{EndingSignal{"SIGHUP", SIGHUP}, EndingSignal{"SIGQUIT", SIGQUIT},
                             EndingSignal{"SIGTERM", SIGTERM}};

// Every signal the run takes over, from before its first file exists to its end.
constexpr std::array TakenSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
std::array<struct sigaction, TakenSignals.size()> previousActions{};

struct sigaction previousResize {};
bool resizeWatched = false;

// With SA_RESTART, so that no read or write of the program fails for a signal, and with
// SIGTTOU held off while the handler runs, so that giving the terminal back from a background
// job does not stop the process.
void SetSignalHandler(int signalNumber, void (*handler)(int), struct sigaction* previous = nullptr) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, previous);
}

void OnInterrupt(int) { NoteCtrlBreak(); }

// Ended from outside: give the terminal back and leave no half-written file.
void OnTermination(int signalNumber) {
  terminal::GiveBack();
  RemoveTemporaries();
  _exit(ExitOnSignal(signalNumber));
}

// Ctrl-Z: the shell gets its terminal back while the process is stopped.
void OnStop(int) {
  const int savedErrno = errno;
  terminal::Suspend();
  // Stop as the default action would, and carry on from here when continued.
  SetSignalHandler(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  SetSignalHandler(SIGTSTP, OnStop);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  terminal::Resume();
  continuedFlag = 1;
  errno = savedErrno;
}

void (*HandlerFor(int signalNumber))(int) {
  switch (signalNumber) {
    case SIGINT:
      return OnInterrupt;
    case SIGTSTP:
      return OnStop;
    case SIGCONT:
      return OnContinue;
    default:
      return OnTermination;
  }
}

}  // namespace

void InstallSignalHandlers() {
  continuedFlag = 0;
  for (std::size_t i = 0; i < TakenSignals.size(); ++i)
    SetSignalHandler(TakenSignals[i], HandlerFor(TakenSignals[i]), &previousActions[i]);
}

void RemoveSignalHandlers() noexcept {
  for (std::size_t i = 0; i < TakenSignals.size(); ++i) sigaction(TakenSignals[i], &previousActions[i], nullptr);
}

bool TakeContinued() noexcept {
  if (continuedFlag == 0) return false;
  continuedFlag = 0;
  return true;
}

void WatchTerminalSize(void (*onResize)(int)) {
  SetSignalHandler(SIGWINCH, onResize, resizeWatched ? nullptr : &previousResize);
  resizeWatched = true;
}

void StopWatchingTerminalSize() noexcept {
  if (!resizeWatched) return;
  sigaction(SIGWINCH, &previousResize, nullptr);
  resizeWatched = false;
}

std::span<const EndingSignal> EndingSignals() { return Endings; }

}  // namespace dotsphere::platform
