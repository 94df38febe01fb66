#include "system/tty/tty_modes.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "system/tty/tty_answers.hpp"
#include "system/tty/tty_escapes.hpp"
#include "system/windows/tty_console.hpp"
#include "system/windows/wide_path.hpp"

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

// The answers to the queries, told from the keys typed among them; once the wait for them is
// over, those still on their way are taken in until `answersDeadline`.
AnswerFilter answerFilter;
volatile LONG answersAwaited = 0;
ULONGLONG answersDeadline = 0;

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void Write(HANDLE handle, const char* bytes, std::size_t length) {
  DWORD written = 0;
  WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Keys as typed, as a terminal sends them. A console too old for terminal input still gives
// the keys that matter (letters, Space, Esc, Backspace) as their characters.
bool SetKeysAsTyped(DWORD mode) {
  mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  mode |= ENABLE_PROCESSED_INPUT;
  return SetConsoleMode(Input(), mode | ENABLE_VIRTUAL_TERMINAL_INPUT) != 0 || SetConsoleMode(Input(), mode) != 0;
}

// Reads what has come, waiting at most `milliseconds` for the first of it.
std::wstring ReadConsoleInputFor(DWORD milliseconds) {
  std::wstring text;
  if (WaitForSingleObject(Input(), milliseconds) != WAIT_OBJECT_0) return text;
  std::array<INPUT_RECORD, 64> records{};
  for (;;) {
    DWORD waiting = 0;
    if (GetNumberOfConsoleInputEvents(Input(), &waiting) == 0 || waiting == 0) break;
    DWORD count = 0;
    if (ReadConsoleInputW(Input(), records.data(), static_cast<DWORD>(records.size()), &count) == 0 || count == 0)
      break;
    for (DWORD i = 0; i < count; ++i) {
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      if (records[i].EventType != KEY_EVENT || key.bKeyDown == 0 || key.uChar.UnicodeChar == 0) continue;
      text.append(std::max<WORD>(key.wRepeatCount, 1), key.uChar.UnicodeChar);
    }
  }
  return text;
}

// Collects answers until the last has come or `deadline` (GetTickCount64) passes.
void CollectAnswers(ULONGLONG deadline) {
  while (!answerFilter.Complete()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    const std::wstring text = ReadConsoleInputFor(static_cast<DWORD>(deadline - now));
    for (const char byte : Narrowed(text)) answerFilter.Feed(byte);
  }
}

// The keys typed among the answers go back into the console's input, in their order.
void ReturnKeys() {
  const std::wstring keys = Widened(answerFilter.Keys());
  std::vector<INPUT_RECORD> records;
  for (const wchar_t character : keys) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    records.push_back(record);
  }
  DWORD written = 0;
  if (!records.empty()) WriteConsoleInputW(Input(), records.data(), static_cast<DWORD>(records.size()), &written);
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

bool ConsoleKeysAsTyped() {
  DWORD mode = 0;
  return saved.input && IsConsole(Output()) && GetConsoleMode(Input(), &mode) != 0 && SetKeysAsTyped(mode);
}

std::string TakeConsoleInput() { return Narrowed(ReadConsoleInputFor(0)); }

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
  AwaitAnswers();
  if (InterlockedExchange(&errorLineShown, 0) != 0) {
    Write(GetStdHandle(STD_ERROR_HANDLE), escapes::ClearLine.data(), escapes::ClearLine.size());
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

// The answers come on the console's input, as keys would, once it takes terminal input.
std::string AskTerminal(std::string_view queries, std::chrono::milliseconds wait, std::chrono::milliseconds patience) {
  std::string answers;
  DWORD mode = 0;
  if (!saved.input || !IsConsole(Output()) || GetConsoleMode(Input(), &mode) == 0 || !SetKeysAsTyped(mode))
    return answers;
  answerFilter.Reset();
  const ULONGLONG asked = GetTickCount64();
  answersDeadline = asked + static_cast<ULONGLONG>(patience.count());
  InterlockedExchange(&answersAwaited, 1);
  Write(Output(), queries.data(), queries.size());
  CollectAnswers(asked + static_cast<ULONGLONG>(wait.count()));
  answers.assign(answerFilter.Answers());
  // Otherwise the keys read so far go back with those read at the end, in their order.
  if (answerFilter.Complete()) {
    ReturnKeys();
    InterlockedExchange(&answersAwaited, 0);
  }
  SetConsoleMode(Input(), mode);
  return answers;
}

void AwaitAnswers() noexcept {
  if (InterlockedExchange(&answersAwaited, 0) == 0) return;
  DWORD mode = 0;
  if (!saved.input || GetConsoleMode(Input(), &mode) == 0 || !SetKeysAsTyped(mode)) return;
  try {
    CollectAnswers(answersDeadline);
    answerFilter.Finish();
    ReturnKeys();
  } catch (...) {
    // Out of memory for a few keys: they are lost, and the console is given back all the same.
  }
  answerFilter.Reset();
  SetConsoleMode(Input(), mode);
}

void SetErrorLineShown(bool shown) noexcept { InterlockedExchange(&errorLineShown, shown ? 1 : 0); }

// A console process is never stopped: nothing to give back or take again.
void Suspend() noexcept {}
void Resume() noexcept {}

void DiscardPendingInput() {
  DWORD mode = 0;
  if (GetConsoleMode(Input(), &mode) != 0) FlushConsoleInputBuffer(Input());
}

}  // namespace dotsphere::platform::terminal
