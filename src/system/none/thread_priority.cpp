#include "system/thread_priority.hpp"

namespace dotsphere::platform {

// No threads to give way to: a page's worker runs the one there is.
void GiveWayToTheShow() noexcept {}

}  // namespace dotsphere::platform
