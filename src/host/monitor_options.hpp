#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "host/picture/picture_layout.hpp"
#include "host/terminal/terminal_environment.hpp"

namespace dotsphere::host {

// What the command line says about the picture; each monitor takes what applies to it.
struct MonitorOptions {
  int scale = 3;  // the window starts scale times 320 pixels wide, or the largest that fits
  Aspect aspect = Aspect::Original;
  bool fullscreen = false;
  std::optional<TerminalGraphics> terminalGraphics;  // unset: the environment's, else auto
  std::filesystem::path screenshotFolder;            // where the screenshot key saves; empty: the current folder
  // The X window that the window monitor draws into instead of opening one of its own, as a
  // screensaver does; 0 for the screen's root window.
  std::optional<std::uint32_t> foreignWindow;
  // Windows' screensaver preview: the system's window that the picture is shown inside.
  std::optional<std::uint64_t> previewParent;
  // A screensaver's picture, which a key, a click or the pointer moved ends as closing the
  // window does.
  bool endsAtInput = false;
};

}  // namespace dotsphere::host
