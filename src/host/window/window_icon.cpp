#include "host/window/window_icon.hpp"

#include <SDL.h>

namespace dotsphere::host {

void SetWindowIcon(SDL_Window* window) {
  // SDL copies the pixels; it only reads them through the surface.
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(WindowIconPixels.data()), WindowIconSize,
                                         WindowIconSize, 32, WindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace dotsphere::host
