#include "system/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "system/windows/wide_path.hpp"

namespace dotsphere::platform {

namespace {

// NUL, CON, COM1 and their like name a device in any folder, with any extension: the full
// path of such a name is the device's own, \\.\NAME.
bool NamesADevice(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  return length > 0 && length < full.size() && full.compare(0, 4, L"\\\\.\\") == 0;
}

}  // namespace

FileKind KindOfFile(const std::string& path) {
  if (NamesADevice(Widened(path))) return FileKind::Device;
  // Opened for its attributes only, so that a device that is no such name shows what it is.
  const HANDLE file = CreateFileW(Widened(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_CANT_RESOLVE_FILENAME) {
      errno = ELOOP;
      return FileKind::LinkLoop;
    }
    // A folder that cannot be opened for its attributes still says it is one.
    const DWORD attributes = GetFileAttributesW(Widened(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return FileKind::Directory;
    return FileKind::Missing;
  }
  FileKind kind = FileKind::Other;
  switch (GetFileType(file)) {
    case FILE_TYPE_CHAR:
      kind = FileKind::Device;
      break;
    case FILE_TYPE_PIPE:
      kind = FileKind::Fifo;
      break;
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION information{};
      if (GetFileInformationByHandle(file, &information) != 0)
        kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::Regular;
      break;
    }
    default:
      break;
  }
  CloseHandle(file);
  return kind;
}

FileKind KindOfEntry(const std::string& path) {
  // A symbolic link and a junction are both reparse points.
  const DWORD attributes = GetFileAttributesW(Widened(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::Link;
  return KindOfFile(path);
}

// The system follows a link where the program opens or replaces a file: there is nothing to
// read here for it.
std::optional<std::string> ReadSymbolicLink(const std::string&) { return std::nullopt; }

bool WriteAll(int descriptor, const void* bytes, std::size_t size) {
  const auto* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const unsigned part = size > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(size);
    const int written = _write(descriptor, next, part);
    if (written <= 0) {
      if (written == 0) errno = 0;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseFile(int descriptor) { return _close(descriptor) == 0; }

std::FILE* OpenStream(int descriptor, const char* mode) { return _fdopen(descriptor, mode); }

}  // namespace dotsphere::platform
