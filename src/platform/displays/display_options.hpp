#pragma once

#include "platform/displays/window_layout.hpp"

namespace dotsphere::platform {

// What the command line says about the picture; each display takes what applies to it.
struct DisplayOptions {
  int scale = 3;  // the window starts scale times 320 pixels wide
  Aspect aspect = Aspect::Original;
  bool fullscreen = false;
};

}  // namespace dotsphere::platform
