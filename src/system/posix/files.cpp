/*
 * Answers what a path names and moves bytes through descriptors by direct system calls. Both path
 * queries turn a stat mode into a kind through one shared function and differ in whether a final
 * link is followed. Failed system calls come back as return values, with the reason in errno where
 * there is one.
 */
#include "system/files.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "system/posix/file_kind.hpp"

namespace dotsphere::platform {

FileKind KindOfMode(unsigned mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISLNK(mode)) return FileKind::Link;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

FileKind KindOfFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return errno == ELOOP ? FileKind::LinkLoop : FileKind::Missing;
  return KindOfMode(status.st_mode);
}

FileKind KindOfEntry(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return FileKind::Missing;
  return KindOfMode(status.st_mode);
}

std::optional<std::string> ReadSymbolicLink(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return std::nullopt;
  // Some links, such as those in /proc, report size 0, so PATH_MAX stands in. The extra byte
  // reveals truncation: a 10-byte link gets 11 bytes, and a result of 11 means it grew after
  // lstat, so nothing is returned.
  std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
  const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool WriteAll(int descriptor, const void* bytes, std::size_t size) {
  const auto* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = write(descriptor, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of 0 sets no errno, so an older value would pass for the reason.
      if (written == 0) errno = 0;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseFile(int descriptor) { return close(descriptor) == 0; }

std::FILE* OpenStream(int descriptor, const char* mode) { return fdopen(descriptor, mode); }

}  // namespace dotsphere::platform
