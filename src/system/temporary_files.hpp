#pragma once
// Files being written under a temporary name, removed if the process is ended by a signal
// before they are complete, so that no half-written output is left behind.

#include <string>

#include "system/files.hpp"

namespace dotsphere::platform {

// Creates a new, empty file open for writing in `folder` (empty: the current folder) under a
// short name of its own, made with O_EXCL so that nothing existing is ever opened. The name is
// registered for removal before the file exists, with signals held off meanwhile, so a signal
// never leaves it behind; it is removed within the folder it was made in, even when that folder
// has since been renamed or moved. Returns the descriptor and sets `path` and `slot`; -1 with errno set
// on failure.
int CreateTemporary(const std::string& folder, std::string& path, int& slot);

struct Commit {
  enum class Outcome {
    Committed,
    Failed,          // the system's reason in `error`
    InTheWay,        // something that is no regular file stands at the name: `found` says what
    FolderReplaced,  // the folder's path names another folder now than the temporary's own
  };
  Outcome outcome = Outcome::Committed;
  int error = 0;
  FileKind found = FileKind::Missing;
};

// Renames the temporary onto `name` in its own folder, which `folder` (empty: the current
// folder) must still name, and forgets it, as one step for the signal path. What stands at
// `name` is never followed: a regular file there is replaced by one with its permissions, and
// its owner and group where the process may give them, without making the file system write
// the new one out first; a link or anything else is left alone.
// Unless committed, the temporary is still registered.
Commit CommitTemporary(int slot, const std::string& folder, const std::string& name) noexcept;

// Removes the temporary now and forgets it; does nothing for slot -1.
void RemoveTemporary(int slot) noexcept;

// Removes every registered temporary. Async-signal-safe.
void RemoveTemporaries() noexcept;

}  // namespace dotsphere::platform
