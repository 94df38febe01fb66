#include "platform/terminal_modes.hpp"

namespace dotsphere::platform::terminal {

// A page has no terminal to take or give back.
void TakeOver() {}

void SuppressEcho() {}

void SetRestoreSequence(std::string_view) {}

void SetErrorLineShown(bool) noexcept {}

void GiveBack() noexcept {}

void Suspend() noexcept {}

void Resume() noexcept {}

void DiscardPendingInput() {}

}  // namespace dotsphere::platform::terminal
