/*
 * Answers the terminal calls in a web build with fixed results and no state, so their order and
 * repetition change nothing.
 */
#include "system/tty/tty_modes.hpp"

namespace dotsphere::platform::terminal {

// A page has no terminal to take or give back.
void TakeOver() {}

void SuppressEcho() {}

void Reclaim() noexcept {}

bool InForeground() noexcept { return true; }

void SetRestoreSequence(std::string_view) {}

bool ScreenHeld() noexcept { return false; }

void SetErrorLineShown(bool) noexcept {}

// Returns an empty answer at once, however long the durations passed.
std::string AskTerminal(std::string_view, std::chrono::milliseconds, std::chrono::milliseconds) { return {}; }

void AwaitAnswers() noexcept {}

void GiveBack() noexcept {}

void Suspend() noexcept {}

void Resume() noexcept {}

void DiscardPendingInput() {}

}  // namespace dotsphere::platform::terminal
