/*
 * Keeps up to four paths in fixed storage, so that removing them needs no allocation.
 */
#include "platform/temporary_files.hpp"

#include <limits.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace dotsphere::platform {

namespace {

struct Slot {
  volatile std::sig_atomic_t used = 0;
  std::array<char, PATH_MAX> path{};
};

std::array<Slot, 4> slots;

}  // namespace

int RememberTemporary(const char* path) noexcept {
  if (std::strlen(path) >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].used != 0) continue;
    std::strcpy(slots[i].path.data(), path);
    // Marked used only after the copy, so that a half-copied path is not taken for one to remove.
    slots[i].used = 1;
    return static_cast<int>(i);
  }
  // Too long a path gives -1 as well; ForgetTemporary ignores it.
  return -1;
}

void ForgetTemporary(int slot) noexcept {
  if (slot >= 0) slots[static_cast<std::size_t>(slot)].used = 0;
}

void RemoveTemporaries() noexcept {
  for (Slot& slot : slots)
    if (slot.used != 0) unlink(slot.path.data());
}

}  // namespace dotsphere::platform
