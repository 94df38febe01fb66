#include <emscripten.h>

#include <cstdint>

#include "system/web/page.hpp"

// The page receives these as messages, through the module's `post`: from its worker, or on its
// own thread.
EM_JS(void, dotsphere_post_mode, (int graphics), { Module['post']({type : graphics ? 'graphics' : 'text'}); });

EM_JS(void, dotsphere_post_frame, (const std::uint8_t* pixels, int size), {
  // A copy of its own, moved rather than copied again into the page.
  const frame = HEAPU8.slice(pixels, pixels + size);
  Module['post']({type : 'frame', pixels : frame}, [frame.buffer]);
});

EM_JS(void, dotsphere_post_progress, (int done, int total), { Module['post']({type : 'progress', done, total}); });

namespace dotsphere::platform::page {

void ShowGraphics() { dotsphere_post_mode(1); }

void ShowFrame(FramePixels frame) { dotsphere_post_frame(frame.data(), static_cast<int>(frame.size())); }

void ShowText() { dotsphere_post_mode(0); }

void ShowProgress(int done, int total) { dotsphere_post_progress(done, total); }

}  // namespace dotsphere::platform::page
