/*
 * Blocks every blockable signal in the constructing thread; the destructor restores the earlier
 * mask, kept in previous_, so it must run on that same thread.
 */
#include "platform/thread_signals.hpp"

#include <signal.h>

#include <new>

namespace dotsphere::platform {

static_assert(sizeof(sigset_t) <= sizeof(std::array<std::byte, 128>) && alignof(sigset_t) <= 8);

SignalsHeldOff::SignalsHeldOff() noexcept {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, new (previous_.data()) sigset_t);
}

SignalsHeldOff::~SignalsHeldOff() {
  pthread_sigmask(SIG_SETMASK, std::launder(reinterpret_cast<const sigset_t*>(previous_.data())), nullptr);
}

}  // namespace dotsphere::platform
