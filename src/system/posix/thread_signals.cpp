#include "system/thread_signals.hpp"

#include <new>

#include "system/posix/signals_held.hpp"

namespace dotsphere::platform {

static_assert(sizeof(SignalsHeld) <= sizeof(std::array<std::byte, 128>) && alignof(SignalsHeld) <= 8);

// A thread inherits the set its starter holds, so holding every signal here is all it takes.
SignalsHeldOff::SignalsHeldOff() noexcept { new (previous_.data()) SignalsHeld(SignalsHeld::Every{}); }

SignalsHeldOff::~SignalsHeldOff() { std::launder(reinterpret_cast<SignalsHeld*>(previous_.data()))->~SignalsHeld(); }

}  // namespace dotsphere::platform
