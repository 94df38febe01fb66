#include <cerrno>

#include "system/files.hpp"

namespace dotsphere::platform {

// A page writes no files of its own: the browser saves what the page offers it.
FileKind KindOfFile(const std::string&) { return FileKind::Missing; }

FileKind KindOfEntry(const std::string&) { return FileKind::Missing; }

std::optional<std::string> ReadSymbolicLink(const std::string&) { return std::nullopt; }

bool WriteAll(int, const void*, std::size_t) {
  errno = ENOTSUP;
  return false;
}

bool CloseFile(int) { return true; }

std::FILE* OpenStream(int, const char*) {
  errno = ENOTSUP;
  return nullptr;
}

}  // namespace dotsphere::platform
