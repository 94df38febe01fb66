/*
 * Scales emulated frames into an SDL window's surface and sends the window the parts that differ.
 * Draw lays the picture out again when the surface or layout changes, then either paints
 * everything or asks the change tracker which rectangles to scale. Paint writes each one, directly
 * or through a scratch buffer, and the repaint and resend flags stay set until a Draw runs to its
 * end. WriteWindowPng reads the same surface back into a file.
 */
#include "host/window/window_painter.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "host/output/png_image.hpp"

namespace dotsphere::host {

namespace {

// Surfaces that hold 0x??RRGGBB words take the scaler's pixels as they are.
bool TakesArgbWords(const SDL_Surface& surface) {
  // The two formats differ only in the top byte, alpha or unused.
  return surface.format->format == SDL_PIXELFORMAT_ARGB8888 || surface.format->format == SDL_PIXELFORMAT_RGB888;
}

constexpr int SendBandRows = 4;
// Draw indexes its bands by frame row / 4, so the screen height must be a multiple of 4.
constexpr int SendBands = platform::ScreenHeight / SendBandRows;

// The smallest rectangle around both: {0, 0, 4, 4} and {10, 2, 4, 4} give {0, 0, 14, 6}. An empty
// one would still pull in its corner, so Draw tests for that first.
PixelRect Union(const PixelRect& a, const PixelRect& b) {
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

}  // namespace

WindowPainter::WindowPainter() = default;
WindowPainter::~WindowPainter() = default;

void WindowPainter::Draw(SDL_Window* window, platform::FramePixels frame, Aspect aspect) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;  // no surface for now (such as a window of no size): try again next frame
  const WindowLayout layout = LayoutPicture(surface->w, surface->h, aspect);
  if (surface != surface_ || layout != layout_) {
    surface_ = surface;
    layout_ = layout;
    scaler_.Configure(layout);
    repaint_ = true;
  }
  // Leaving here keeps repaint_ set and the changes unread, so the next Draw makes up for this
  // frame.
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  sent_.clear();
  if (repaint_) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    Paint(*surface, frame, {0, 0, layout.picture.width, layout.picture.height});
    changes_.Reset(frame);
  } else {
    // Scaled piece by piece, but sent a band of rows at a time: each rectangle sent costs the
    // X server far more than the few pixels more that a band holds.
    std::array<PixelRect, SendBands> bands{};
    for (const PixelRect& changed : changes_.Advance(frame)) {
      const PixelRect area = scaler_.Reach(changed);
      if (area.width <= 0 || area.height <= 0) continue;
      Paint(*surface, frame, area);
      // Chosen by the row in the frame, not in the window: a change at row 9 goes to band 2,
      // whatever the scale.
      PixelRect& band = bands[changed.y / SendBandRows];
      band = band.width == 0 ? area : Union(band, area);
    }
    for (const PixelRect& band : bands)
      if (band.width > 0)
        sent_.push_back({layout.picture.x + band.x, layout.picture.y + band.y, band.width, band.height});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // Changed areas are already painted into the surface, so sending it whole covers them too.
  if (repaint_ || resend_) {
    SDL_UpdateWindowSurface(window);
  } else if (!sent_.empty()) {
    SDL_UpdateWindowSurfaceRects(window, sent_.data(), static_cast<int>(sent_.size()));
  }
  repaint_ = false;
  resend_ = false;
}

void WindowPainter::Paint(SDL_Surface& surface, platform::FramePixels frame, const PixelRect& area) {
  const int left = layout_.picture.x + area.x;
  const int top = layout_.picture.y + area.y;
  auto* target = static_cast<std::uint8_t*>(surface.pixels) + static_cast<std::ptrdiff_t>(top) * surface.pitch +
                 static_cast<std::ptrdiff_t>(left) * surface.format->BytesPerPixel;
  if (TakesArgbWords(surface)) {
    // SDL counts the pitch in bytes, the scaler in 32-bit pixels: 3200 bytes are 800 pixels.
    scaler_.RenderArea(frame, area, reinterpret_cast<std::uint32_t*>(target), surface.pitch / 4);
    return;
  }
  scratch_.resize(static_cast<std::size_t>(area.width) * area.height);
  scaler_.RenderArea(frame, area, scratch_.data(), area.width);
  SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_ARGB8888, scratch_.data(), area.width * 4,
                    surface.format->format, target, surface.pitch);
}

void WriteWindowPng(SDL_Window* window, const std::filesystem::path& path) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) throw platform::HostError(std::string("cannot read the window: ") + SDL_GetError());
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(surface->w) * surface->h);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
    throw platform::HostError(std::string("cannot read the window: ") + SDL_GetError());
  const int converted = SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                                          surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels.data(), surface->w * 4);
  // Unlocked before the result is checked, so that a failed conversion does not leave the surface
  // locked.
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (converted != 0) throw platform::HostError(std::string("cannot read the window: ") + SDL_GetError());
  WriteRgbPng(path, surface->w, surface->h, pixels.data(), surface->w);
}

}  // namespace dotsphere::host
