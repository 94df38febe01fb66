#include "platform/process.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/exit_status.hpp"
#include "platform/host.hpp"

namespace dotsphere::platform {

// A worker's standard streams are the page's console and text screen, always there.
ClosedStreams PrepareProcess() { return {}; }

bool IsTerminal(StandardStream) { return false; }

void EndAtOnce(const char* message) noexcept {
  std::fprintf(stderr, "dotsphere: %s\n", message);
  std::fflush(stderr);
  std::_Exit(ExitHostFailure);
}

}  // namespace dotsphere::platform
