#include "platform/thread_signals.hpp"

namespace dotsphere::platform {

// A page's worker receives no signals.
SignalsHeldOff::SignalsHeldOff() noexcept = default;

SignalsHeldOff::~SignalsHeldOff() = default;

}  // namespace dotsphere::platform
