#include <emscripten.h>

#include <cstdint>

#include "platform/page.hpp"

// The worker's script receives these as messages on the page's side of the worker.
EM_JS(void, dotsphere_post_mode, (int graphics), { postMessage({type : graphics ? 'graphics' : 'text'}); });

EM_JS(void, dotsphere_post_frame, (const std::uint8_t* pixels, int size), {
  // A copy of its own, moved rather than copied again into the page.
  const frame = HEAPU8.slice(pixels, pixels + size);
  postMessage({type : 'frame', pixels : frame}, [frame.buffer]);
});

EM_JS(void, dotsphere_post_progress, (int done, int total), { postMessage({type : 'progress', done, total}); });

namespace dotsphere::platform::page {

void ShowGraphics() { dotsphere_post_mode(1); }

void ShowFrame(FramePixels frame) { dotsphere_post_frame(frame.data(), static_cast<int>(frame.size())); }

void ShowText() { dotsphere_post_mode(0); }

void ShowProgress(int done, int total) { dotsphere_post_progress(done, total); }

}  // namespace dotsphere::platform::page
