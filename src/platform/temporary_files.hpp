#pragma once
// Files being written under a temporary name, removed if the process is ended by a signal
// before they are complete, so that no half-written output is left behind.

namespace dotsphere::platform {

// Returns a slot for Forget, or -1 when every slot is taken (the file is then not tracked).
int RememberTemporary(const char* path) noexcept;
void ForgetTemporary(int slot) noexcept;

// Async-signal-safe.
void RemoveTemporaries() noexcept;

}  // namespace dotsphere::platform
