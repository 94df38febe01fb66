/*
 * Turns a window's numeric handle into a pointer and tells whether that window still exists.
 */
#include "system/preview_window.hpp"

#include <windows.h>

namespace dotsphere::platform {

void* FindPreviewWindow(std::uint64_t handle, std::string& reason) {
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
  if (IsWindow(window) != 0) return window;
  reason = "there is no such window";
  return nullptr;
}

// A hidden or minimized window still counts as shown.
bool PreviewShown(void* preview) { return IsWindow(static_cast<HWND>(preview)) != 0; }

}  // namespace dotsphere::platform
