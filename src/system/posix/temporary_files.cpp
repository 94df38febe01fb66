#include "system/temporary_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "system/posix/file_kind.hpp"
#include "system/posix/signals_held.hpp"
#include "system/temporary_name.hpp"

namespace dotsphere::platform {

namespace {

// The folder is held open and the file named within it, so that the temporary is found again
// even when the folder is renamed or moved during the run. The file is held open too, so that
// its permissions can be set at the end whoever closes (or reopens) the writer's descriptor.
struct Slot {
  volatile std::sig_atomic_t used = 0;
  int folder = -1;
  int file = -1;
  std::array<char, NAME_MAX + 1> name{};
};

// The frames, a recording and a video at once, with room to spare.
std::array<Slot, 8> slots;

// Enough to name files within the folder, without the right to list it.
#if defined(O_PATH)
constexpr int FolderAccess = O_PATH;
#else
constexpr int FolderAccess = O_RDONLY;
#endif

// Every signal is held off while the registry and the file system disagree.
SignalsHeld WhileTheRegistryChanges() noexcept { return SignalsHeld{SignalsHeld::Every{}}; }

int Register(int folder, const std::string& name) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].used != 0) continue;
    std::memcpy(slots[i].name.data(), name.c_str(), name.size() + 1);
    slots[i].folder = folder;
    slots[i].used = 1;
    return static_cast<int>(i);
  }
  errno = EMFILE;
  return -1;
}

// Forgets the slot, and the folder and the file with it. Async-signal-safe.
void Release(Slot& slot) noexcept {
  slot.used = 0;
  close(slot.folder);
  slot.folder = -1;
  close(slot.file);
  slot.file = -1;
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The replacement allows what the replaced file allowed, as an editor's save does: its owner
// and group where this process may give them, and its permission bits (never set-user or
// set-group-ID, which a picture has no use for). A group that cannot be kept gets no more than
// everyone else, so that nobody gains access by the replacement.
void KeepPermissions(int file, const struct stat& replaced) noexcept {
  struct stat own {};
  if (fstat(file, &own) != 0) return;
  if (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid) {
    // Only root gives a file away; a group of the process's own is its to give.
    if (fchown(file, replaced.st_uid, replaced.st_gid) != 0)
      (void)fchown(file, static_cast<uid_t>(-1), replaced.st_gid);
    if (fstat(file, &own) != 0) return;
  }
  mode_t mode = replaced.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
  if (own.st_gid != replaced.st_gid) mode = (mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3);
  (void)fchmod(file, mode);
}

Commit Failed(int error) { return {Commit::Outcome::Failed, error, FileKind::Missing}; }

// Puts the temporary at `name` by swapping the two, then removes the replaced file under the
// temporary's name. A rename onto an existing file makes ext4 write the new file's data out
// at once (its auto_da_alloc), which cost more than the whole run when the frames were written
// again into a full folder; the swap does not, and the name still holds a whole file at every
// moment. Should something other than a regular file have taken the name meanwhile, it is
// swapped back and left alone. Nothing when the file system cannot swap: then the caller renames.
std::optional<Commit> ExchangeWithReplaced(Slot& entry, const std::string& name) noexcept {
  if (renameat2(entry.folder, entry.name.data(), entry.folder, name.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return std::nullopt;
    return Failed(errno);
  }
  struct stat swapped {};
  if (fstatat(entry.folder, entry.name.data(), &swapped, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(swapped.st_mode)) {
    (void)renameat2(entry.folder, entry.name.data(), entry.folder, name.c_str(), RENAME_EXCHANGE);
    return Commit{Commit::Outcome::InTheWay, 0, KindOfMode(swapped.st_mode)};
  }
  unlinkat(entry.folder, entry.name.data(), 0);
  Release(entry);
  return Commit{};
}

std::string RandomName() {
  static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 8> noise{};
  if (getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
    // Without the kernel's generator, the clock and the address space still differ per run.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    NoiseFromSeed(static_cast<unsigned long long>(now.tv_nsec) ^ reinterpret_cast<std::uintptr_t>(&now), noise);
  }
  return TemporaryName(noise, Letters);
}

}  // namespace

int CreateTemporary(const std::string& folder, std::string& path, int& slot) {
  constexpr int Attempts = 100;
  const SignalsHeld held = WhileTheRegistryChanges();
  const int folderDescriptor = open(folder.empty() ? "." : folder.c_str(), FolderAccess | O_DIRECTORY | O_CLOEXEC);
  if (folderDescriptor < 0) return -1;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const std::string name = RandomName();
    const int registered = Register(folderDescriptor, name);
    if (registered < 0) break;
    const int descriptor = openat(folderDescriptor, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      const int file = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
      if (file >= 0) {
        slots[static_cast<std::size_t>(registered)].file = file;
        path = folder;
        if (!path.empty()) path += '/';
        path += name;
        slot = registered;
        return descriptor;
      }
      const int reason = errno;
      unlinkat(folderDescriptor, name.c_str(), 0);
      close(descriptor);
      slots[static_cast<std::size_t>(registered)].used = 0;
      errno = reason;
      break;
    }
    // Not ours: forget the name without removing it.
    slots[static_cast<std::size_t>(registered)].used = 0;
    if (errno != EEXIST) break;
  }
  const int reason = errno;
  close(folderDescriptor);
  errno = reason;
  return -1;
}

Commit CommitTemporary(int slot, const std::string& folder, const std::string& name) noexcept {
  if (slot < 0) return Failed(EINVAL);
  const SignalsHeld held = WhileTheRegistryChanges();
  Slot& entry = slots[static_cast<std::size_t>(slot)];
  // The name is resolved in the temporary's own folder, never again through the path: only if
  // the path still leads there is the file where it was asked for.
  const int named = open(folder.empty() ? "." : folder.c_str(), FolderAccess | O_DIRECTORY | O_CLOEXEC);
  if (named < 0) return Failed(errno);
  struct stat namedFolder {};
  struct stat ownFolder {};
  const bool statted = fstat(named, &namedFolder) == 0 && fstat(entry.folder, &ownFolder) == 0;
  const int reason = errno;
  close(named);
  if (!statted) return Failed(reason);
  if (!SameFile(namedFolder, ownFolder)) return {Commit::Outcome::FolderReplaced, 0, FileKind::Missing};
  struct stat replaced {};
  if (fstatat(entry.folder, name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(replaced.st_mode)) return {Commit::Outcome::InTheWay, 0, KindOfMode(replaced.st_mode)};
    KeepPermissions(entry.file, replaced);
    if (const std::optional<Commit> exchanged = ExchangeWithReplaced(entry, name)) return *exchanged;
  } else if (errno != ENOENT) {
    return Failed(errno);
  }
  if (renameat(entry.folder, entry.name.data(), entry.folder, name.c_str()) != 0) return Failed(errno);
  Release(entry);
  return {};
}

void RemoveTemporary(int slot) noexcept {
  if (slot < 0) return;
  const SignalsHeld held = WhileTheRegistryChanges();
  Slot& entry = slots[static_cast<std::size_t>(slot)];
  if (entry.used == 0) return;
  unlinkat(entry.folder, entry.name.data(), 0);
  Release(entry);
}

void RemoveTemporaries() noexcept {
  for (Slot& slot : slots)
    if (slot.used != 0) unlinkat(slot.folder, slot.name.data(), 0);
}

}  // namespace dotsphere::platform
