#pragma once
// The web page that shows the picture when the program runs in a browser's worker: frames are
// handed to the page as they are drawn, and the page shows each when it is due.

#include "platform/host_seam.hpp"

namespace dotsphere::platform::page {

// The graphics mode is set: the page's picture is black.
void ShowGraphics();
// A finished frame, copied to the page.
void ShowFrame(FramePixels frame);
// The text mode is set: the picture goes dark once the page has shown every frame before.
void ShowText();
// `done` of `total` parts of a longer piece of work the page asked for (a GIF) are done.
void ShowProgress(int done, int total);

}  // namespace dotsphere::platform::page
