#include "system/thread_signals.hpp"

namespace dotsphere::platform {

// No signals to hold off: a page's worker receives none, and on Windows a console Ctrl-C
// arrives on a thread of its own. Nothing is held off, so nothing is kept to put back.
SignalsHeldOff::SignalsHeldOff() noexcept { previous_ = {}; }

SignalsHeldOff::~SignalsHeldOff() = default;

}  // namespace dotsphere::platform
