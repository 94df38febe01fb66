#include "platform/terminal_modes.hpp"

#include <windows.h>

#include <algorithm>
#include <array>

namespace dotsphere::platform::terminal {

namespace {

// Kept for the console's control handler, which gives the console back from a thread of its own.
struct Saved {
  bool input = false;
  DWORD inputMode = 0;
  bool output = false;
  DWORD outputMode = 0;
  UINT codePage = 0;
  CONSOLE_CURSOR_INFO cursor{};
};

Saved saved;
std::array<char, 128> restoreSequence{};
volatile LONG restoreLength = 0;
volatile LONG errorLineShown = 0;

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void Write(HANDLE handle, const char* bytes, std::size_t length) {
  DWORD written = 0;
  WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace

// The console takes the program's escapes and UTF-8 (the braille cells) only when told so: its
// modes, its code page and its cursor are saved to be given back as they were.
void TakeOver() {
  if (saved.input || saved.output) return;
  DWORD mode = 0;
  if (GetConsoleMode(Input(), &mode) != 0) {
    saved.inputMode = mode;
    saved.input = true;
  }
  if (GetConsoleMode(Output(), &mode) != 0) {
    saved.outputMode = mode;
    saved.codePage = GetConsoleOutputCP();
    GetConsoleCursorInfo(Output(), &saved.cursor);
    saved.output = true;
    SetConsoleMode(Output(), mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    SetConsoleOutputCP(CP_UTF8);
  }
}

void SuppressEcho() {
  if (saved.input) SetConsoleMode(Input(), saved.inputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

// A console knows no jobs: the program has it all the time.
void Reclaim() noexcept {}

bool InForeground() noexcept { return true; }

void SetRestoreSequence(std::string_view sequence) {
  restoreLength = 0;
  const std::size_t length = std::min(sequence.size(), restoreSequence.size());
  std::copy_n(sequence.begin(), length, restoreSequence.begin());
  restoreLength = static_cast<LONG>(length);
}

void GiveBack() noexcept {
  const auto length = static_cast<std::size_t>(InterlockedExchange(&restoreLength, 0));
  if (length > 0) Write(Output(), restoreSequence.data(), length);
  if (InterlockedExchange(&errorLineShown, 0) != 0) {
    constexpr std::string_view EraseLine = "\r\033[K";
    Write(GetStdHandle(STD_ERROR_HANDLE), EraseLine.data(), EraseLine.size());
  }
  if (saved.output) {
    SetConsoleCursorInfo(Output(), &saved.cursor);
    SetConsoleOutputCP(saved.codePage);
    SetConsoleMode(Output(), saved.outputMode);
    saved.output = false;
  }
  if (saved.input) {
    SetConsoleMode(Input(), saved.inputMode);
    saved.input = false;
  }
}

bool ScreenHeld() noexcept { return restoreLength > 0; }

// Nothing asks the console yet (it builds no terminal display).
std::string AskTerminal(std::string_view, std::chrono::milliseconds, std::chrono::milliseconds) { return {}; }

void AwaitAnswers() noexcept {}

void SetErrorLineShown(bool shown) noexcept { InterlockedExchange(&errorLineShown, shown ? 1 : 0); }

// A console process is never stopped: nothing to give back or take again.
void Suspend() noexcept {}
void Resume() noexcept {}

void DiscardPendingInput() {
  DWORD mode = 0;
  if (GetConsoleMode(Input(), &mode) != 0) FlushConsoleInputBuffer(Input());
}

}  // namespace dotsphere::platform::terminal
