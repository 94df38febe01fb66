/*
 * Installs a signal's handler and hands back the action it replaced, for restoring later.
 */
#include "platform/signals.hpp"

namespace dotsphere::platform {

void SetSignalHandler(int signalNumber, void (*handler)(int), struct sigaction* previous) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // With SIGTTOU blocked, a handler can change the terminal from a background job without being
  // stopped.
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, previous);
}

void RestoreSignalHandler(int signalNumber, const struct sigaction& previous) noexcept {
  sigaction(signalNumber, &previous, nullptr);
}

}  // namespace dotsphere::platform
