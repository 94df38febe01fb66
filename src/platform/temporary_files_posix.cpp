#include "platform/temporary_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/signals_held_posix.hpp"

namespace dotsphere::platform {

namespace {

// The folder is held open and the file named within it, so that the temporary is found again
// even when the folder is renamed or moved during the run.
struct Slot {
  volatile std::sig_atomic_t used = 0;
  int folder = -1;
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

// Forgets the slot, and the folder with it. Async-signal-safe.
void Release(Slot& slot) noexcept {
  slot.used = 0;
  close(slot.folder);
  slot.folder = -1;
}

// Short and random, so that it fits beside any legal name and a temporary left by a killed run
// never stands in the way.
std::string RandomName() {
  static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 8> noise{};
  if (getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
    // Without the kernel's generator, the clock and the address space still differ per run.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto mixed = static_cast<unsigned long long>(now.tv_nsec) ^ reinterpret_cast<std::uintptr_t>(&now);
    for (unsigned char& byte : noise) {
      mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
      byte = static_cast<unsigned char>(mixed >> 56);
    }
  }
  std::string name = ".dotsphere-";
  for (unsigned char byte : noise) name += Letters[byte % Letters.size()];
  return name;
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
      path = folder;
      if (!path.empty()) path += '/';
      path += name;
      slot = registered;
      return descriptor;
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

int CommitTemporary(int slot, const char* target) noexcept {
  if (slot < 0) {
    errno = EINVAL;
    return -1;
  }
  const SignalsHeld held = WhileTheRegistryChanges();
  Slot& entry = slots[static_cast<std::size_t>(slot)];
  if (renameat(entry.folder, entry.name.data(), AT_FDCWD, target) != 0) return -1;
  Release(entry);
  return 0;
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
