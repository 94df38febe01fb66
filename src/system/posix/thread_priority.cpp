#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/thread_priority.hpp"

namespace dotsphere::platform {

namespace {

// Ten steps of niceness: about a tenth of the weight of the program's thread, which keeps its
// own. Not more than the system's least.
constexpr int Nicer = 10;
constexpr int Nicest = 19;

}  // namespace

// On Linux each thread has a niceness of its own, which the threads it starts take over: the
// thread is named by its id, so that only it changes, not the process.
void GiveWayToTheShow() noexcept {
  const auto thread = static_cast<id_t>(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, thread);
  if (now == -1 && errno != 0) return;
  setpriority(PRIO_PROCESS, thread, std::min(now + Nicer, Nicest));
}

}  // namespace dotsphere::platform
