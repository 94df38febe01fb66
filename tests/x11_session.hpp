#pragma once
// A private virtual X server for the window tests, and the few X client calls they need:
// find a window by title, take a picture of it, and ask it to close as a window manager does.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dotsphere::testing_support {

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class X11Session {
 public:
  // Starts Xvfb on a free display; Available() is false when that fails (no Xvfb installed).
  X11Session();
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  bool Available() const { return display_ != nullptr; }
  const std::string& Name() const { return name_; }  // such as ":12", for DISPLAY

  // The top-level window with this title, waiting up to `seconds` for it to appear.
  std::optional<Window> WaitForWindow(const std::string& title, double seconds);
  std::optional<Screenshot> Capture(Window window);
  void RequestClose(Window window);                   // WM_PROTOCOLS / WM_DELETE_WINDOW
  void Resize(Window window, int width, int height);  // as a user dragging its border
  // The window's _NET_WM_ICON: width, height, then 0xAARRGGBB pixels; empty when it has none.
  std::vector<unsigned long> Icon(Window window);

 private:
  int serverPid_ = -1;
  std::string name_;
  ::Display* display_ = nullptr;
};

}  // namespace dotsphere::testing_support
