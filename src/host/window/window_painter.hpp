#pragma once
// The picture in an SDL window's surface: each frame scaled where it changed and sent a band of
// rows at a time.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/monitor_options.hpp"
#include "host/picture/picture_layout.hpp"
#include "host/picture/sharp_scaler.hpp"
#include "host/window/dirty_tiles.hpp"
#include "platform/host_seam.hpp"

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace dotsphere::host {

class WindowPainter {
 public:
  WindowPainter();
  ~WindowPainter();
  WindowPainter(const WindowPainter&) = delete;
  WindowPainter& operator=(const WindowPainter&) = delete;

  // Scales and sends what changed since the frame on screen; everything after a resize or a
  // fullscreen switch (RepaintAll), and the whole window again after an expose (ResendAll).
  void Draw(SDL_Window* window, platform::FramePixels frame, Aspect aspect);

  void RepaintAll() { repaint_ = true; }
  void ResendAll() { resend_ = true; }
  // Whether the next Draw sends more than what the frame changed.
  bool Pending() const { return repaint_ || resend_; }
  // The window's surface is gone with the window: the next one is laid out anew.
  void ForgetSurface() { surface_ = nullptr; }

  // The frame on screen.
  platform::FramePixels Shown() const { return changes_.Shown(); }

 private:
  // Writes `area` of the picture (picture coordinates) into the window's surface.
  void Paint(SDL_Surface& surface, platform::FramePixels frame, const PixelRect& area);

  SDL_Surface* surface_ = nullptr;  // the window's, owned by SDL; a new one after each resize
  WindowLayout layout_;
  SharpScaler scaler_;
  bool repaint_ = false;  // scale and send the whole picture
  bool resend_ = false;   // send the whole window again as it is
  DirtyTiles changes_;    // holds the frame on screen
  std::vector<SDL_Rect> sent_;
  std::vector<std::uint32_t> scratch_;  // for a window surface of another pixel format
};

// What the window's surface holds, which is what it shows, as an RGB PNG.
void WriteWindowPng(SDL_Window* window, const std::filesystem::path& path);

}  // namespace dotsphere::host
