// X11's screensaver daemons hand their modules an X window to draw into (system/x11_guard.hpp): there
// is no preview of Windows' kind.

#include "system/preview_window.hpp"

namespace dotsphere::platform {

void* FindPreviewWindow(std::uint64_t, std::string& reason) {
  reason = "this system has no screensaver preview";
  return nullptr;
}

bool PreviewShown(void*) { return false; }

}  // namespace dotsphere::platform
