#include "system/temporary_files.hpp"

#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "system/temporary_name.hpp"
#include "system/windows/wide_path.hpp"

namespace dotsphere::platform {

namespace {

struct Slot {
  bool used = false;
  std::wstring path;
};

// The frames, a recording and a video at once, with room to spare.
std::array<Slot, 8> slots;
// The console's control handler runs on a thread of its own: it removes the temporaries while
// the program may be registering one.
SRWLOCK slotsLock = SRWLOCK_INIT;

class SlotsHeld {
 public:
  SlotsHeld() { AcquireSRWLockExclusive(&slotsLock); }
  ~SlotsHeld() { ReleaseSRWLockExclusive(&slotsLock); }
  SlotsHeld(const SlotsHeld&) = delete;
  SlotsHeld& operator=(const SlotsHeld&) = delete;
};

int Register(std::wstring path) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].used) continue;
    slots[i].path = std::move(path);
    slots[i].used = true;
    return static_cast<int>(i);
  }
  errno = EMFILE;
  return -1;
}

std::string RandomName() {
  // Lower case only: Windows names do not tell the cases apart.
  static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 10> noise{};
  if (BCryptGenRandom(nullptr, noise.data(), static_cast<ULONG>(noise.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    // Without the system's generator, the clock and the process still differ per run.
    NoiseFromSeed(GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32), noise);
  }
  return TemporaryName(noise, Letters);
}

}  // namespace

int CreateTemporary(const std::string& folder, std::string& path, int& slot) {
  constexpr int Attempts = 100;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    std::string candidate = folder.empty() ? RandomName() : folder + "/" + RandomName();
    std::wstring wide = Widened(candidate);
    const SlotsHeld held;
    const int registered = Register(wide);
    if (registered < 0) return -1;
    // CREATE_NEW: nothing existing is ever opened. Others may read it meanwhile, and it may be
    // removed while open, should the run end from outside.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
      if (descriptor < 0) {
        CloseHandle(file);
        DeleteFileW(wide.c_str());
        slots[static_cast<std::size_t>(registered)].used = false;
        errno = EMFILE;
        return -1;
      }
      path = std::move(candidate);
      slot = registered;
      return descriptor;
    }
    // Not ours: forget the name without removing it.
    const DWORD failure = GetLastError();
    slots[static_cast<std::size_t>(registered)].used = false;
    SetLastError(failure);
    errno = ErrnoFromLastError();
    if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) return -1;
  }
  return -1;
}

Commit CommitTemporary(int slot, const std::string& folder, const std::string& name) noexcept {
  if (slot < 0) return {Commit::Outcome::Failed, EINVAL, FileKind::Missing};
  try {
    const std::wstring wideTarget = Widened(folder.empty() ? name : folder + "/" + name);
    const SlotsHeld held;
    Slot& entry = slots[static_cast<std::size_t>(slot)];
    // A link (or a junction) there is left alone, as on POSIX; so is a folder, which the move
    // would refuse anyway with a less telling reason.
    const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return {Commit::Outcome::InTheWay, 0, FileKind::Link};
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return {Commit::Outcome::InTheWay, 0, FileKind::Directory};
    // rename() refuses an existing target here: replace it in one step, as rename does on POSIX.
    if (MoveFileExW(entry.path.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
      return {Commit::Outcome::Failed, ErrnoFromLastError(), FileKind::Missing};
    entry.used = false;
    return {};
  } catch (...) {
    return {Commit::Outcome::Failed, ENOMEM, FileKind::Missing};
  }
}

void RemoveTemporary(int slot) noexcept {
  if (slot < 0) return;
  const SlotsHeld held;
  Slot& entry = slots[static_cast<std::size_t>(slot)];
  if (entry.used) DeleteFileW(entry.path.c_str());
  entry.used = false;
}

void RemoveTemporaries() noexcept {
  const SlotsHeld held;
  for (Slot& slot : slots)
    if (slot.used) DeleteFileW(slot.path.c_str());
}

}  // namespace dotsphere::platform
