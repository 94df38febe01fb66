#include "system/signals.hpp"

namespace dotsphere::platform {

// A worker receives no signals: the page ends it, and nothing of it is left to tidy.
void InstallSignalHandlers() {}

void RemoveSignalHandlers() noexcept {}

bool TakeContinued() noexcept { return false; }

void WatchTerminalSize(void (*)(int)) {}

void StopWatchingTerminalSize() noexcept {}

std::span<const EndingSignal> EndingSignals() { return {}; }

}  // namespace dotsphere::platform
