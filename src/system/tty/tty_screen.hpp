#pragma once
// The terminal on standard output as a screen to draw on: its size, news of a change of size,
// and writing to it.

#include <string_view>

namespace dotsphere::platform::terminal {

struct WindowSize {
  int columns = 0;  // 0 when the terminal does not say
  int rows = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
};

bool OutputIsTerminal();

WindowSize CurrentWindowSize();

// From Open to Close: notes each change of the window's size (SIGWINCH) for Resized.
void OpenScreen();
void CloseScreen() noexcept;
// Whether the size changed since it was last asked; clears the note.
bool Resized() noexcept;

// Writes `bytes` while the screen is held (ScreenHeld in tty_modes.hpp), waiting for the
// terminal to take them. Stops as soon as a stop has given the screen back, and returns false:
// the rest is not drawn over the shell's screen, even when the process is continued in the
// background. Throws platform::HostError when the terminal is gone or no longer writable.
bool WriteToScreen(std::string_view bytes);

}  // namespace dotsphere::platform::terminal
