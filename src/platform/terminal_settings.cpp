#include "platform/terminal_settings.hpp"

#include <unistd.h>

namespace dotsphere::platform {

namespace {

// Changing a terminal from a background job would stop the process (SIGTTOU).
bool OwnsTerminal() { return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp(); }

}  // namespace

void ControlEchoSuppressor::Suppress() {
  if (!OwnsTerminal() || tcgetattr(STDIN_FILENO, &original_) != 0) return;
  saved_ = true;
  termios quiet = original_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

void ControlEchoSuppressor::Restore() noexcept {
  if (!saved_) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &original_);
  saved_ = false;
}

void DiscardPendingInput() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace dotsphere::platform
