// What the animation's module answers the page, wherever it runs: in the page's worker, or on the
// page's own thread where no worker can start. Built into dotsphere.js after the module's factory.
'use strict';

// Starts a module; `post(message, transfer)` receives what it hands the page: its text, its
// frames as they are drawn (or, for a run given a port, there), and the answers: that it has
// started, a run, a PNG or GIF file, and what its screen shows. Returns the function that answers one
// request.
function dotsphereAnswers(post) {
  let abortReason;
  let framesPort = null;
  let screen = null;
  const module = DotsphereModule({
    print: (line) => post({type: 'text', line}),
    printErr: (line) => console.error(line),
    post: (message, transfer) => (message.type === 'frame' && framesPort ? framesPort.postMessage(message, transfer)
                                                                        : post(message, transfer)),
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
    if (data.type === 'ready') {
      post({type: 'ready'});
    } else if (data.type === 'run') {
      framesPort = data.port ?? null;
      const seed = data.seed ?? core._dotsphere_seed_from_clock() >>> 0;
      post({type: 'seed', seed});
      const status = core._dotsphere_run(seed);
      post({type: 'end', status});
    } else if (data.type === 'png') {
      // The frame on show, named after its seed and its number.
      const shown = screen?.frameOnShow();
      if (!shown) return;
      const name = `dotsphere-${data.seed}-frame-${String(shown.frame).padStart(3, '0')}.png`;
      core.HEAPU8.set(shown.pixels, core._dotsphere_png_frame());
      const size = core._dotsphere_encode_png();
      const at = core._dotsphere_png_bytes();
      const bytes = core.HEAPU8.slice(at, at + size);
      post({type: 'png', bytes, name}, [bytes.buffer]);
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
    } else {
      screen ??= new DotsphereScreen(core, post);
      screen.answer(data);
    }
  };
}

// The screen of a run: the frames as they come from the animation (through a port of their own),
// each shown when the program's pacer says it is due, at the screen's refreshes, scaled sharply
// onto the picture's canvas. It runs in a worker of its own where the browser hands a canvas to
// one, so that the page's thread wakes only for its status line, or else on the page's thread;
// it tells the page what it shows through `post`.
class DotsphereScreen {
  static Width = 320;
  static Height = 200;
  // A frame changes in tiles of this many pixels square: the dots of one frame and the next are
  // few and scattered, and redrawing only the tiles they touch saves most of the drawing.
  static Tile = 8;
  // Frames drawn ahead before playback starts, beyond what the animation's pace asks for: its
  // code is compiled again, faster, while it runs, so its first frames come slower than the rest.
  static StartLead = 16;
  // Once frames are shown, painting them takes the processor from the animation: on one core
  // shared with other work, it then keeps only part of the pace it had before. The start allows
  // for a quarter of it, which leaves no frame late with one busy loop on that core.
  static PlaybackSlowdown = 4;
  static StatusInterval = 250;  // milliseconds

  constructor(core, post) {
    this.core = core;
    this.post = post;
    this.frames = JSON.parse(core.UTF8ToString(core._dotsphere_page_facts())).frames;
    const at = core._dotsphere_palette();
    // Laid out as bytes, not computed as 0xAABBGGRR, which only a little-endian machine stores in
    // the canvas's order.
    const bytes = new Uint8Array(4 * 256);
    for (let i = 0; i < 256; ++i) bytes.set([...core.HEAPU8.subarray(at + 3 * i, at + 3 * i + 3), 0xFF], 4 * i);
    this.palette = new Uint32Array(bytes.buffer);
    this.run = null;
    this.place = null;
    // Where the last whole drawing put the picture (null: none shown), so that a frame that
    // changes only part of it redraws only that part while the screen keeps its size.
    this.drawnPlace = null;
    // The frame on the 320x200 canvas (null: none, or cleared).
    this.painted = null;
    const {Width, Height, Tile} = DotsphereScreen;
    this.changedTiles = new Uint8Array((Width / Tile) * (Height / Tile));
    this.tick = this.tick.bind(this);
  }

  answer(data) {
    if (data.type === 'draw') {
      this.picture = data.canvas;
      this.context = this.picture.getContext('2d');
      // The page gives one where no worker holds the screen (OffscreenCanvas may be missing).
      this.frameCanvas = data.frameCanvas ?? new OffscreenCanvas(DotsphereScreen.Width, DotsphereScreen.Height);
      this.frameContext = this.frameCanvas.getContext('2d');
      this.frameImage = this.frameContext.createImageData(DotsphereScreen.Width, DotsphereScreen.Height);
      this.place = data.place;
      this.render();
    } else if (data.type === 'place') {
      this.place = data.place;
      this.render();
    } else if (data.type === 'play') {
      this.play(data);
    } else if (data.type === 'control') {
      this.control(data.action);
    } else if (data.type === 'picture') {
      const {width, height} = this.picture;
      const rgba = this.context.getImageData(0, 0, width, height).data;
      this.post({type: 'picture', width, height, rgba}, [rgba.buffer]);
    } else if (data.type === 'stop') {
      // The animation ended before its last frame: the screen goes dark with no end of the run.
      if (!this.run || this.run.ended) return;
      this.run.ended = true;
      this.render();
    }
  }

  // The pacer's state, as the page's status line and address tell it.
  get pace() {
    return {paused: this.paused(), rate: this.rate(), startingRate: this.core._dotsphere_pace_starting_rate()};
  }

  paused() {
    return Boolean(this.core._dotsphere_pace_paused());
  }

  rate() {
    return this.core._dotsphere_pace_rate();
  }

  // A run from its first frame: its frames come through `port`; held at `stopAt` where that is
  // given; `watch`: each frame shown goes to the page as well, as the 320x200 canvas holds it.
  play({port, rate, stopAt, watch}) {
    if (this.run) this.run.port.close();
    this.run = {port, frames: [], shown: -1, ended: false, clockStarted: false, stopAt, watch, late: 0,
      lateChecked: -1, firstArrival: undefined, lastArrival: undefined, shownCount: 0, told: -Infinity};
    this.core._dotsphere_pace_begin(rate);
    this.frameContext.clearRect(0, 0, DotsphereScreen.Width, DotsphereScreen.Height);
    this.painted = null;
    this.render();
    const run = this.run;
    port.onmessage = ({data}) => this.receive(run, data.pixels);
    this.post({type: 'pace', ...this.pace});
  }

  receive(run, pixels) {
    // Frames still on their way when the viewer ended the run are not shown.
    if (run !== this.run || run.ended) return;
    run.frames.push(pixels);
    run.lastArrival = performance.now();
    run.firstArrival ??= run.lastArrival;
    const index = run.frames.length - 1;
    // While frames are shown, the count rides on what is said of them.
    if (run.shown < 0 || this.paused() || run.frames.length === this.frames) {
      this.post({type: 'drawn', drawn: run.frames.length});
    }
    if (run.stopAt !== undefined && index === run.stopAt && (this.rate() === 0 || run.shown < 0)) {
      // A link to one picture: shown as soon as it is drawn, and held.
      run.stopAt = undefined;
      this.show(index);
      this.pause(true);
    } else if (index === run.shown + 1 && this.core._dotsphere_pace_stepping(run.shown)) {
      this.takeStep();
    } else if (run.stopAt === undefined && this.rate() === 0 && !this.paused()) {
      this.showLatest();
    } else if (run.stopAt === undefined && !run.clockStarted && !this.paused()) {
      requestAnimationFrame(this.tick);
    }
  }

  // What the viewer asked for, by the key table's name of it.
  control(action) {
    const run = this.run;
    if (!run || run.ended) return;
    const core = this.core;
    if (action === 'pause') {
      this.pause(!this.paused());
    } else if (action === 'step') {
      // While paused, the frame on show ends and the next is shown (as soon as it is drawn) and
      // held; after the last one the run ends.
      if (!this.paused()) return;
      if (run.shown === this.frames - 1) {
        this.end();
        return;
      }
      core._dotsphere_pace_step();
      this.takeStep();
    } else if (action === 'quit') {
      // As closing the window: the frames still to come are not shown, and the picture goes dark.
      this.end();
    } else {
      // Halves, doubles or restores the rate as the pacer does (the frame on show keeps its
      // start). Unpaced stays unpaced.
      const controls = {slower: core._dotsphere_pace_slower, faster: core._dotsphere_pace_faster,
        startingRate: core._dotsphere_pace_back_to_starting_rate};
      if (this.rate() === 0 || !controls[action]) return;
      const before = this.rate();
      controls[action](run.shown, performance.now());
      if (this.rate() !== before) this.post({type: 'pace', ...this.pace});
    }
  }

  pause(hold) {
    const run = this.run;
    if (this.paused() === hold) return;
    this.core._dotsphere_pace_toggle_pause(run.shown, performance.now());
    // Going on: the next frame starts as soon as enough are drawn ahead, at the rate from there.
    if (!hold) run.clockStarted = false;
    this.post({type: 'pace', ...this.pace, frame: run.shown, held: hold});
    if (hold) return;
    if (this.rate() === 0) this.showLatest();
    else requestAnimationFrame(this.tick);
  }

  // Unpaced: the last frame drawn is shown at once, and the run ends with the last of all.
  showLatest() {
    const latest = this.run.frames.length - 1;
    if (latest > this.run.shown) this.show(latest);
    if (this.run.shown === this.frames - 1) this.end();
  }

  // The step asked for, once the next frame is drawn.
  takeStep() {
    const run = this.run;
    if (!this.core._dotsphere_pace_stepping(run.shown) || run.shown + 1 >= run.frames.length) return;
    this.core._dotsphere_pace_frame_ended(run.shown, performance.now());
    this.show(run.shown + 1);
  }

  // Whether enough frames are drawn ahead that, at the pace the animation has kept so far slowed
  // by painting, every later one is drawn before it is due.
  readyToPlay() {
    const run = this.run;
    const ahead = run.frames.length - (run.shown + 1);
    const remaining = this.frames - (run.shown + 1);
    if (ahead >= remaining) return true;
    if (run.frames.length < 2) return false;
    const perFrame = DotsphereScreen.PlaybackSlowdown * (run.lastArrival - run.firstArrival) / (run.frames.length - 1);
    const behind = Math.max(0, 1 - 1000 / this.rate() / perFrame);
    return ahead >= Math.ceil(remaining * behind) + DotsphereScreen.StartLead;
  }

  // At each refresh the frame that the pacer says is due is shown, so a 60 Hz screen skips some
  // and nothing drifts. A frame not yet drawn when it is due is late: the one before stays on
  // show meanwhile. No refresh is asked for while there is nothing to show.
  tick(now) {
    const run = this.run;
    if (!run || run.ended || this.paused() || this.rate() === 0) return;
    const core = this.core;
    const next = run.shown + 1;
    if (!run.clockStarted) {
      if (!this.readyToPlay()) return;  // asked for again when the next frame arrives
      core._dotsphere_pace_start_from(next, now);
      run.clockStarted = true;
      run.lateChecked = next - 1;
    }
    const due = core._dotsphere_pace_due(run.shown, now);
    for (; run.lateChecked < Math.min(due, this.frames - 1); ++run.lateChecked) {
      if (run.lateChecked + 1 >= run.frames.length) run.late += 1;
    }
    const target = Math.min(due, run.frames.length - 1, run.stopAt ?? this.frames - 1);
    if (target > run.shown) this.show(target);
    if (run.stopAt !== undefined && run.shown === run.stopAt) {
      run.stopAt = undefined;
      this.pause(true);
      return;
    }
    if (due >= this.frames && run.shown === this.frames - 1) {
      this.end();
      return;
    }
    requestAnimationFrame(this.tick);
  }

  show(index) {
    const run = this.run;
    const changed = this.paintFrame(run.frames[index]);
    // Frames before the one on show are never shown again.
    for (let i = run.shown; i >= 0 && i < index; ++i) run.frames[i] = null;
    run.shown = index;
    this.render(changed);
    run.shownCount += 1;
    // While frames follow each other, the page hears of them a few times a second rather than
    // at each: it writes the frame number in its status line, and every change costs the
    // browser a new layout and picture of the controls, about as much as drawing the frame. A
    // held frame, and the last, are always told; a watched run tells every frame, with its pixels.
    const now = performance.now();
    const told = run.watch || this.paused() || index === this.frames - 1;
    if (!told && now - run.told < DotsphereScreen.StatusInterval) return;
    run.told = now;
    const shown = {type: 'shown', frame: index, shown: run.shownCount, drawn: run.frames.length, late: run.late,
      ...this.pace};
    if (run.watch) {
      const rgba = this.frameContext.getImageData(0, 0, DotsphereScreen.Width, DotsphereScreen.Height).data;
      this.post({...shown, rgba}, [rgba.buffer]);
    } else {
      this.post(shown);
    }
  }

  // The frame on show ({frame, pixels} as the animation drew it; null: none).
  frameOnShow() {
    const run = this.run;
    return run && !run.ended && run.shown >= 0 ? {frame: run.shown, pixels: run.frames[run.shown]} : null;
  }

  // After the last frame the screen returns to text mode: the picture goes dark.
  end() {
    const run = this.run;
    run.ended = true;
    run.port.close();
    this.core._dotsphere_pace_stop();
    this.frameContext.clearRect(0, 0, DotsphereScreen.Width, DotsphereScreen.Height);
    this.painted = null;
    this.render();
    this.post({type: 'end', late: run.late, shown: run.shownCount});
  }

  // Paints a frame onto the 320x200 canvas where it differs from the one there, and returns
  // where that is: a list of rectangles ({x, y, w, h}), empty where nothing changed.
  paintFrame(pixels) {
    const {Width, Height, Tile} = DotsphereScreen;
    const TileColumns = Width / Tile;
    const out = new Uint32Array(this.frameImage.data.buffer);
    const {painted, palette, changedTiles} = this;
    changedTiles.fill(painted === null ? 1 : 0);
    // Four pixels at a time, which lie in one tile: most are the same as before.
    const words = (frame) => new Uint32Array(frame.buffer, frame.byteOffset, frame.length / 4);
    const now = words(pixels);
    const before = painted === null ? null : words(painted);
    for (let w = 0; w < now.length; ++w) {
      if (before !== null && now[w] === before[w]) continue;
      const i = 4 * w;
      out[i] = palette[pixels[i]];
      out[i + 1] = palette[pixels[i + 1]];
      out[i + 2] = palette[pixels[i + 2]];
      out[i + 3] = palette[pixels[i + 3]];
      changedTiles[((i / Width | 0) / Tile | 0) * TileColumns + ((i % Width) / Tile | 0)] = 1;
    }
    this.painted = pixels;
    // Runs of changed tiles along each row of tiles.
    const areas = [];
    for (let row = 0; row < Height / Tile; ++row) {
      for (let column = 0; column < TileColumns;) {
        if (!changedTiles[row * TileColumns + column]) {
          ++column;
          continue;
        }
        const first = column;
        while (column < TileColumns && changedTiles[row * TileColumns + column]) ++column;
        const area = {x: first * Tile, y: row * Tile, w: (column - first) * Tile, h: Tile};
        this.frameContext.putImageData(this.frameImage, 0, 0, area.x, area.y, area.w, area.h);
        areas.push(area);
      }
    }
    return areas;
  }

  // Up by whole factors with nearest-neighbour (crisp pixels, even rows) into the canvas, which
  // the browser's compositor then stretches the rest of the way with linear filtering onto its
  // place on the screen (the page lays it out): drawing the whole screen's picture at each frame
  // cost as much again as everything else the page does. With `areas` (where the frame changed),
  // only those are drawn again, which comes out as a whole drawing makes it.
  render(areas) {
    const {place, context, picture, run} = this;
    if (!place || !context) return;
    const showing = run && !run.ended && run.shown >= 0;
    const {factorX, factorY} = place;
    if (areas !== undefined && showing && this.drawnPlace === place) {
      if (areas.length === 0) return;
      context.save();
      context.beginPath();
      for (const area of areas) context.rect(area.x * factorX, area.y * factorY, area.w * factorX, area.h * factorY);
      context.clip();
      context.imageSmoothingEnabled = false;
      context.drawImage(this.frameCanvas, 0, 0, picture.width, picture.height);
      context.restore();
      return;
    }
    if (picture.width !== DotsphereScreen.Width * factorX || picture.height !== DotsphereScreen.Height * factorY) {
      picture.width = DotsphereScreen.Width * factorX;
      picture.height = DotsphereScreen.Height * factorY;
      this.sizeTold = false;
    }
    // The page cannot read the size of a canvas it has handed over.
    if (!this.sizeTold) this.post({type: 'size', width: picture.width, height: picture.height});
    this.sizeTold = true;
    context.fillStyle = '#000';
    context.fillRect(0, 0, picture.width, picture.height);
    this.drawnPlace = showing ? place : null;
    if (!showing) return;
    context.imageSmoothingEnabled = false;
    context.drawImage(this.frameCanvas, 0, 0, picture.width, picture.height);
  }
}
