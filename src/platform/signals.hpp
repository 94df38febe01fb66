#pragma once
// Installing and putting back signal handlers, the same way everywhere.

#include <signal.h>

namespace dotsphere::platform {

// Installs `handler` for `signalNumber` with SA_RESTART, so that no read or write of the
// program fails for it, and with SIGTTOU held off while it runs, so that giving the terminal
// back from a background job does not stop the process. `previous`, when given, receives the
// disposition it replaces. `handler` may be SIG_IGN or SIG_DFL.
void SetSignalHandler(int signalNumber, void (*handler)(int), struct sigaction* previous = nullptr) noexcept;

// Puts back a disposition that SetSignalHandler saved.
void RestoreSignalHandler(int signalNumber, const struct sigaction& previous) noexcept;

}  // namespace dotsphere::platform
