#include <windows.h>

#include "system/thread_priority.hpp"

namespace dotsphere::platform {

// A thread Windows starts has the normal priority whatever its starter's: only this one gives
// way.
void GiveWayToTheShow() noexcept { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace dotsphere::platform
