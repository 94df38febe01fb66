// What the animation's module answers the page, wherever it runs: in the page's worker, or on the
// page's own thread where no worker can start. Built into dotsphere.js after the module's factory.
'use strict';

// Starts a module; `post(message, transfer)` receives what it hands the page: its text, its
// frames as they are drawn, and the answers: the palette, a run, a PNG or GIF file. Returns the function that answers one request.
function dotsphereAnswers(post) {
  let abortReason;
  const module = DotsphereModule({
    print: (line) => post({type: 'text', line}),
    printErr: (line) => console.error(line),
    post,
    onAbort: (what) => {
      abortReason = what;
    },
  });
  return async (data) => {
    let core;
    try {
      core = await module;
    } catch (error) {
      post({type: 'failed', part: 'dotsphere.js', reason: String(abortReason ?? (error && error.message) ?? error)});
      return;
    }
    if (data.type === 'palette') {
      const at = core._dotsphere_palette();
      post({type: 'palette', colours: core.HEAPU8.slice(at, at + 768)});
    } else if (data.type === 'run') {
      const seed = data.seed ?? core._dotsphere_seed_from_clock() >>> 0;
      post({type: 'seed', seed});
      const status = core._dotsphere_run(seed);
      post({type: 'end', status});
    } else if (data.type === 'png') {
      core.HEAPU8.set(data.pixels, core._dotsphere_png_frame());
      const size = core._dotsphere_encode_png();
      const at = core._dotsphere_png_bytes();
      const bytes = core.HEAPU8.slice(at, at + size);
      post({type: 'png', bytes, name: data.name}, [bytes.buffer]);
    } else if (data.type === 'gif') {
      let size;
      try {
        size = core._dotsphere_record_gif(data.seed);
      } catch (error) {
        post({type: 'failed', reason: String(error && error.message || error)});
        return;
      }
      if (size < 0) {
        post({type: 'failed', reason: 'the run ended before its last frame'});
        return;
      }
      const at = core._dotsphere_gif_bytes();
      const bytes = core.HEAPU8.slice(at, at + size);
      post({type: 'gif', bytes, name: data.name}, [bytes.buffer]);
    }
  };
}
