#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "platform/host_seam.hpp"
#include "system/posix/signals_held.hpp"
#include "system/signals.hpp"
#include "system/tty/tty_modes.hpp"
#include "system/tty/tty_screen.hpp"

namespace dotsphere::platform::terminal {

namespace {

volatile std::sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

bool watching = false;

// The terminal opened anew, non-blocking on a file of its own: a write never sleeps, so none
// is cut off by a stop and carried on after it, perhaps in the background. Standard output's
// file is shared with the shell, which expects it blocking.
int screen = -1;

int ScreenDescriptor() { return screen >= 0 ? screen : STDOUT_FILENO; }

}  // namespace

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

WindowSize CurrentWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

void OpenScreen() {
  if (!watching) {
    resized = 0;
    WatchTerminalSize(OnResize);
    watching = true;
  }
  if (screen < 0) screen = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void CloseScreen() noexcept {
  if (watching) StopWatchingTerminalSize();
  watching = false;
  if (screen >= 0) close(screen);
  screen = -1;
}

bool Resized() noexcept {
  const bool was = resized != 0;
  resized = 0;
  return was;
}

bool WriteToScreen(std::string_view bytes) {
  const int descriptor = ScreenDescriptor();
  while (!bytes.empty()) {
    ssize_t count = 0;
    int error = 0;
    {
      // Ctrl-Z waits: a stop between the look at the screen and the write would, continued in
      // the background, still draw over the shell's screen. Only around a write that never
      // sleeps, so that a stop waits for no terminal.
      std::optional<SignalsHeld> stopsHeld;
      if (screen >= 0) stopsHeld.emplace(std::initializer_list<int>{SIGTSTP});
      if (!ScreenHeld()) return false;
      count = write(descriptor, bytes.data(), bytes.size());
      error = count < 0 ? errno : EIO;
    }
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // A signal ends the wait, so that the screen is looked at again.
      pollfd output{descriptor, POLLOUT, 0};
      poll(&output, 1, -1);
      continue;
    }
    throw HostError(std::string("cannot write the picture to the terminal: ") + std::strerror(error));
  }
  return true;
}

}  // namespace dotsphere::platform::terminal
