#include <windows.h>

#include <cstring>
#include <string>

#include "platform/host_seam.hpp"
#include "system/tty/tty_modes.hpp"
#include "system/tty/tty_screen.hpp"
#include "system/windows/wide_path.hpp"

namespace dotsphere::platform::terminal {

namespace {

HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// A console tells no one of a change of its size: the size is compared with the last one seen.
WindowSize lastSize;

bool SameSize(const WindowSize& a, const WindowSize& b) { return a.columns == b.columns && a.rows == b.rows; }

}  // namespace

// A console, not merely a character device: the null device is one too.
bool OutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(Output(), &mode) != 0;
}

// The visible part of the console's buffer, which may be far longer than the window. A console
// does not tell the size of its cells.
WindowSize CurrentWindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(Output(), &info) == 0) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1, 0, 0};
}

void OpenScreen() { lastSize = CurrentWindowSize(); }

void CloseScreen() noexcept {}

bool Resized() noexcept {
  const WindowSize size = CurrentWindowSize();
  const bool changed = !SameSize(size, lastSize);
  lastSize = size;
  return changed;
}

bool WriteToScreen(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!ScreenHeld()) return false;
    const auto part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
    DWORD written = 0;
    if (WriteFile(Output(), bytes.data(), part, &written, nullptr) == 0 || written == 0) {
      const int error = ErrnoFromLastError();
      throw HostError(std::string("cannot write the picture to the terminal: ") + std::strerror(error));
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace dotsphere::platform::terminal
