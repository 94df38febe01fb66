/*
 * Blocks signals on the calling thread and then puts back the mask it had, so nested holds must
 * end in reverse order.
 */
#include "system/posix/signals_held.hpp"

#include <pthread.h>
#include <signal.h>

#include <new>

namespace dotsphere::platform {

static_assert(sizeof(sigset_t) <= sizeof(std::array<std::byte, 128>) && alignof(sigset_t) <= 8);

SignalsHeld::SignalsHeld(std::initializer_list<int> numbers) noexcept {
  sigset_t held;
  sigemptyset(&held);
  for (const int number : numbers) sigaddset(&held, number);
  // The old mask is built inside the raw bytes, which keeps sigset_t out of the header; the
  // destructor reads it from there.
  pthread_sigmask(SIG_BLOCK, &held, new (before_.data()) sigset_t);
}

SignalsHeld::SignalsHeld(Every) noexcept {
  sigset_t held;
  sigfillset(&held);
  pthread_sigmask(SIG_BLOCK, &held, new (before_.data()) sigset_t);
}

SignalsHeld::~SignalsHeld() {
  pthread_sigmask(SIG_SETMASK, std::launder(reinterpret_cast<const sigset_t*>(before_.data())), nullptr);
}

}  // namespace dotsphere::platform
