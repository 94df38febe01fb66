#pragma once

#include <optional>

#include "host/terminal_environment.hpp"
#include "host/window_layout.hpp"

namespace dotsphere::host {

// What the command line says about the picture; each display takes what applies to it.
struct MonitorOptions {
  int scale = 3;  // the window starts scale times 320 pixels wide
  Aspect aspect = Aspect::Original;
  bool fullscreen = false;
  std::optional<TerminalGraphics> terminalGraphics;  // unset: the environment's, else auto
};

}  // namespace dotsphere::host
