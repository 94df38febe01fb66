#include "system/signals.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "system/temporary_files.hpp"
#include "system/tty/tty_modes.hpp"

namespace dotsphere::platform {

namespace {

volatile std::sig_atomic_t continuedFlag = 0;

constexpr std::array Endings{EndingSignal{"SIGHUP", SIGHUP}, EndingSignal{"SIGQUIT", SIGQUIT, "Ctrl-\\"},
                             EndingSignal{"SIGTERM", SIGTERM}};

// Every signal the run takes over, from before its first file exists to its end.
constexpr std::array TakenSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
std::array<struct sigaction, TakenSignals.size()> previousActions{};

// Every other signal whose default action ends the process: a user can send any of them (kill
// -USR1, a CPU time limit's SIGXCPU, a failed check's SIGABRT). The real-time ones follow.
constexpr std::array OtherEndings {
  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGILL, SIGTRAP, SIGFPE, SIGBUS, SIGSEGV, SIGSYS,
#if defined(SIGPOLL)
      SIGPOLL,
#endif
#if defined(SIGPWR)
      SIGPWR,
#endif
#if defined(SIGSTKFLT)
      SIGSTKFLT,
#endif
};
// Which of them the run took, by number, and what was there before.
std::array<bool, NSIG> otherTaken{};
std::array<struct sigaction, NSIG> otherPrevious{};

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

// Ended by any other signal: give the terminal back and leave no half-written file, then end
// by that signal as its default action does, so that the shell names it and a core is written
// where one would be. Nothing else interrupts this: it never returns.
void OnOtherEnding(int signalNumber) {
  terminal::GiveBack();
  RemoveTemporaries();
  SetSignalHandler(signalNumber, SIG_DFL);
  raise(signalNumber);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, signalNumber);
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  _exit(ExitOnSignal(signalNumber));
}

// Only where the default action is in place: a signal the run's starter ignores stays ignored,
// and a handler already there (a sanitizer's, which reports the fault) is kept.
void TakeOtherEnding(int signalNumber) noexcept {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = OnOtherEnding;
  sigfillset(&action.sa_mask);
  if (sigaction(signalNumber, &action, &otherPrevious[static_cast<std::size_t>(signalNumber)]) == 0)
    otherTaken[static_cast<std::size_t>(signalNumber)] = true;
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
  for (const int signalNumber : OtherEndings) TakeOtherEnding(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) TakeOtherEnding(signalNumber);
}

void RemoveSignalHandlers() noexcept {
  for (std::size_t i = 0; i < TakenSignals.size(); ++i) sigaction(TakenSignals[i], &previousActions[i], nullptr);
  for (std::size_t number = 0; number < otherTaken.size(); ++number) {
    if (!otherTaken[number]) continue;
    sigaction(static_cast<int>(number), &otherPrevious[number], nullptr);
    otherTaken[number] = false;
  }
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
