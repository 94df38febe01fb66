#include <cerrno>

#include "system/temporary_files.hpp"

namespace dotsphere::platform {

// A page writes no files, so it never has a temporary to leave behind.
int CreateTemporary(const std::string&, std::string&, int& slot) {
  slot = -1;
  errno = ENOTSUP;
  return -1;
}

Commit CommitTemporary(int, const std::string&, const std::string&) noexcept {
  return {Commit::Outcome::Failed, ENOTSUP, FileKind::Missing};
}

void RemoveTemporary(int) noexcept {}

void RemoveTemporaries() noexcept {}

}  // namespace dotsphere::platform
