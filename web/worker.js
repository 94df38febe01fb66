// The animation's worker: runs the WebAssembly module off the page's main thread and hands the
// page its frames (as they are drawn), its text (what the program writes), its PNG files and
// its GIF files.
'use strict';

let module;
try {
  importScripts('dotsphere.js');
  module = DotsphereModule({
    print: (line) => postMessage({type: 'text', line}),
    printErr: (line) => console.error(line),
  });
} catch (error) {
  module = Promise.reject(error);
}

onmessage = async ({data}) => {
  let core;
  try {
    core = await module;
  } catch (error) {
    postMessage({type: 'failed', reason: String(error && error.message || error)});
    return;
  }
  if (data.type === 'palette') {
    const at = core._dotsphere_palette();
    postMessage({type: 'palette', colours: core.HEAPU8.slice(at, at + 768)});
  } else if (data.type === 'run') {
    const seed = data.seed ?? core._dotsphere_seed_from_clock() >>> 0;
    postMessage({type: 'seed', seed});
    const status = core._dotsphere_run(seed);
    postMessage({type: 'end', status});
  } else if (data.type === 'png') {
    core.HEAPU8.set(data.pixels, core._dotsphere_png_frame());
    const size = core._dotsphere_encode_png();
    const at = core._dotsphere_png_bytes();
    const bytes = core.HEAPU8.slice(at, at + size);
    postMessage({type: 'png', bytes, name: data.name}, [bytes.buffer]);
  } else if (data.type === 'gif') {
    let size;
    try {
      size = core._dotsphere_record_gif(data.seed);
    } catch (error) {
      postMessage({type: 'failed', reason: String(error && error.message || error)});
      return;
    }
    if (size < 0) {
      postMessage({type: 'failed', reason: 'the run ended before its last frame'});
      return;
    }
    const at = core._dotsphere_gif_bytes();
    const bytes = core.HEAPU8.slice(at, at + size);
    postMessage({type: 'gif', bytes, name: data.name}, [bytes.buffer]);
  }
};
