/*
 * Polls the terminal for typed bytes without ever waiting for a line end. ReadKeysAsTyped must
 * succeed first: it sets the flag without which TakeTypedBytes returns nothing.
 */
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>

#include "system/tty/tty_input.hpp"

namespace dotsphere::platform::terminal {

namespace {

bool reading = false;

// Standard input is the very terminal the picture is on, and the run has it: reading from it
// in the background would stop the process.
bool OwnsTheKeyboard() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return false;
  struct stat input {};
  struct stat output {};
  if (fstat(STDIN_FILENO, &input) != 0 || fstat(STDOUT_FILENO, &output) != 0 || input.st_rdev != output.st_rdev)
    return false;
  // On a terminal that is not the controlling one tcgetpgrp gives -1, which matches no group.
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

}  // namespace

void ReadKeysAsTyped() {
  reading = OwnsTheKeyboard();
  if (!reading) return;
  termios settings{};
  if (tcgetattr(STDIN_FILENO, &settings) != 0) {
    reading = false;
    return;
  }
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // With both at zero, a read finding no input returns 0 at once.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  reading = tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
}

std::string TakeTypedBytes() {
  std::string bytes;
  // The job may have gone to the background since the last call.
  if (!reading || tcgetpgrp(STDIN_FILENO) != getpgrp()) return bytes;
  std::array<char, 256> buffer{};
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0 || (input.revents & POLLIN) == 0) break;
    const ssize_t count = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
    // A short read ends the loop: 300 waiting bytes come as 256, then 44.
    if (static_cast<std::size_t>(count) < buffer.size()) break;
  }
  return bytes;
}

}  // namespace dotsphere::platform::terminal
