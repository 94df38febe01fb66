#include <cerrno>

#include "platform/temporary_files.hpp"

namespace dotsphere::platform {

// A page writes no files, so it never has a temporary to leave behind.
int CreateTemporary(const std::string&, std::string&, int& slot) {
  slot = -1;
  errno = ENOTSUP;
  return -1;
}

int CommitTemporary(int, const char*) noexcept {
  errno = ENOTSUP;
  return -1;
}

void RemoveTemporary(int) noexcept {}

void RemoveTemporaries() noexcept {}

}  // namespace dotsphere::platform
