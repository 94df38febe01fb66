#include "platform/thread_signals.hpp"

namespace dotsphere::platform {

// A page's worker receives no signals: nothing is held off, so nothing is kept to put back.
SignalsHeldOff::SignalsHeldOff() noexcept { previous_ = {}; }

SignalsHeldOff::~SignalsHeldOff() = default;

}  // namespace dotsphere::platform
