#pragma once
// Files being written under a temporary name, removed if the process is ended by a signal
// before they are complete, so that no half-written output is left behind.

#include <string>

namespace dotsphere::platform {

// Creates a new, empty file open for writing in `folder` (empty: the current folder) under a
// short name of its own, made with O_EXCL so that nothing existing is ever opened. The name is
// registered for removal before the file exists, with signals held off meanwhile, so a signal
// never leaves it behind; it is removed within the folder it was made in, even when that folder
// has since been renamed or moved. Returns the descriptor and sets `path` and `slot`; -1 with errno set
// on failure.
int CreateTemporary(const std::string& folder, std::string& path, int& slot);

// Renames the temporary onto `target` and forgets it, as one step for the signal path.
// Returns 0, or -1 with errno set (the temporary is then still registered).
int CommitTemporary(int slot, const char* target) noexcept;

// Removes the temporary now and forgets it; does nothing for slot -1.
void RemoveTemporary(int slot) noexcept;

// Removes every registered temporary. Async-signal-safe.
void RemoveTemporaries() noexcept;

}  // namespace dotsphere::platform
