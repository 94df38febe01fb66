#pragma once
// Where the 320x200 picture goes in a window, and how it is scaled: up by whole factors with
// nearest-neighbour (crisp pixels, even rows), then the rest of the way with linear filtering.

namespace dotsphere::host {

enum class Aspect {
  Original,  // the 4:3 monitor: each pixel 1.2 times as tall as wide
  Square,    // square pixels: 16:10
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct WindowLayout {
  PixelRect picture;  // centred in the window, black around it
  int factorX = 1;    // whole-number nearest-neighbour factors, at least 1
  int factorY = 1;
  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

// outputWidth and outputHeight are the window's real pixels (high-DPI included).
WindowLayout LayoutPicture(int outputWidth, int outputHeight, Aspect aspect);

// The window's starting size for a scale factor: scale times 320 wide.
PixelRect InitialWindowSize(int scale, Aspect aspect);

// The starting window within the desktop's usable area: the largest scale up to `scale` whose
// window fits, centred in it. Where not even scale 1 fits, the largest window of the picture's
// shape that does.
PixelRect FittedWindow(int scale, Aspect aspect, const PixelRect& usable);

}  // namespace dotsphere::host
