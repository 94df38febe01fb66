#include "platform/thread_signals.hpp"

namespace dotsphere::platform {

// Windows has no signals to hold off: a console Ctrl-C arrives on a thread of its own.
SignalsHeldOff::SignalsHeldOff() noexcept { previous_ = {}; }

SignalsHeldOff::~SignalsHeldOff() = default;

}  // namespace dotsphere::platform
