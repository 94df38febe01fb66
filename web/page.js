// The page: receives the frames from the animation's worker, shows each when it is due (from
// the screen's timestamps, whatever its refresh rate, by the program's own pacer), scales them
// sharply onto the canvas, and keeps the seed and the frame on show in the address. Its keys and
// their buttons come from the program's key table.
'use strict';

const Width = 320;
const Height = 200;
// From the module on this thread, once it has loaded: the keys, the range of rates, the frame
// count and the original refresh rate.
let core = null;
let facts = null;
let Frames = 0;

const picture = document.getElementById('picture');
const frameCanvas = document.getElementById('frame');
const frameContext = frameCanvas.getContext('2d');
const frameImage = frameContext.createImageData(Width, Height);
const textScreen = document.getElementById('text');
const status = document.getElementById('status');
const notice = document.getElementById('notice');
const keyList = document.getElementById('keys');
// The buttons by action: one for each action of the key table, and Save GIF and Copy link,
// which have no key.
const buttons = {gif: document.getElementById('gif'), link: document.getElementById('link')};
// Each action's label as the key table gives it, for the buttons that change theirs.
const labels = {};

// As --seed takes it: decimal or 0x-hexadecimal, 0 to 4294967295.
function parseSeed(text) {
  const match = /^(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$/.exec(text);
  if (!match) return null;
  const value = match[1] !== undefined ? parseInt(match[1], 16) : Number(match[2]);
  return value <= 0xFFFFFFFF ? value : null;
}

function parseFrame(text) {
  return /^[0-9]+$/.test(text) && Number(text) < Frames ? Number(text) : null;
}

// As --rate takes it: frames a second, 0 for every frame at once as it is drawn.
function parseRate(text) {
  const value = /^(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)$/.test(text) ? Number(text) : NaN;
  return value === 0 || (value >= facts.slowestRate && value <= facts.fastestRate) ? value : null;
}

const address = new URLSearchParams(location.search);
const problems = [];
function option(name, parse, expected) {
  if (!address.has(name)) return undefined;
  const value = parse(address.get(name));
  if (value === null) problems.push(`invalid ${name} '${address.get(name)}': expected ${expected}`);
  return value ?? undefined;
}
let requestedSeed;
let stopAt;
let startingRate;
let square = address.get('aspect') === 'square';

function readAddress() {
  requestedSeed = option('seed', parseSeed, 'a whole number from 0 to 4294967295, decimal or 0x-hexadecimal');
  stopAt = option('frame', parseFrame, `a frame from 0 to ${Frames - 1}`);
  startingRate = option('rate', parseRate, `frames a second from ${facts.rateRange}, or 0 for unpaced`) ??
      facts.originalRate;
}

// The pacer of the run on show (the program's: frame k ends at start + (k + 1) / rate). Times are
// milliseconds of performance.now().
const paused = () => Boolean(core._dotsphere_pace_paused());
const rate = () => core._dotsphere_pace_rate();

let palette = null;  // 256 colours, each a word whose bytes are the canvas's red, green, blue, alpha
let worker = null;
let pngWorker = null;
let gifWorker = null;
let run = null;

// What the tests and anyone curious can read: the frames drawn so far, those shown, and those
// that came too late for their time.
window.dotsphere = {frameCanvas, drawn: 0, shown: 0, late: 0};

function announce(name, detail) {
  document.dispatchEvent(new CustomEvent(`dotsphere:${name}`, {detail}));
}

function showText(lines) {
  textScreen.textContent = lines.join('\n');
}

function writeAddress() {
  const params = new URLSearchParams(location.search);
  params.delete('frame');
  if (run && run.seed !== undefined) params.set('seed', String(run.seed));
  if (run && paused() && run.shown >= 0) params.set('frame', String(run.shown));
  // A link to one frame names it while that frame is still being drawn, so that a copy of the
  // address made meanwhile leads to the same picture.
  else if (stopAt !== undefined && !(run && run.ended)) params.set('frame', String(stopAt));
  if (square) params.set('aspect', 'square'); else params.delete('aspect');
  history.replaceState(null, '', `${location.pathname}?${params}`);
}

// "paused", or the rate when the viewer has changed it, to the thousandth as --rate is written.
function paceNote() {
  if (paused()) return 'paused';
  if (rate() === core._dotsphere_pace_starting_rate()) return '';
  return `${rate().toFixed(3).replace(/\.?0+$/, '')} Hz`;
}

function updateStatus() {
  if (!run || run.seed === undefined) return;
  const frame = run.shown >= 0 && !run.ended ? `, frame ${run.shown}` : '';
  const note = run.ended ? '' : paceNote();
  status.textContent = `seed ${run.seed}${frame}${note ? `, ${note}` : ''}${run.ended ? ', ended' : ''}`;
  document.title = note ? `dotsphere - ${note}` : 'dotsphere';
  const shown = (name, on) => buttons[name] && (buttons[name].hidden = !on);
  const usable = (name, on) => buttons[name] && (buttons[name].disabled = !on);
  for (const name of ['quit', 'pause', 'step', 'slower', 'faster', 'startingRate', 'save']) shown(name, !run.ended);
  for (const name of ['again', 'same']) shown(name, run.ended);
  if (buttons.pause) buttons.pause.textContent = paused() ? 'Play' : labels.pause;
  usable('step', paused());
  for (const name of ['slower', 'faster', 'startingRate']) usable(name, rate() !== 0);
  usable('save', !run.ended && run.shown >= 0);
  usable('gif', gifWorker === null);
  usable('link', true);
}

// The picture's place in the canvas and its whole-number enlargement, as the window lays it out:
// the largest 4:3 (or 16:10) rectangle that fits, centred.
function layout(width, height) {
  const shape = square ? [Width, Height] : [4, 3];
  let w, h;
  if (width * shape[1] <= height * shape[0]) {
    w = width;
    h = Math.floor((width * shape[1] + Math.floor(shape[0] / 2)) / shape[0]);
  } else {
    h = height;
    w = Math.floor((height * shape[0] + Math.floor(shape[1] / 2)) / shape[1]);
  }
  return {x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h,
    factorX: Math.max(1, Math.floor(w / Width)), factorY: Math.max(1, Math.floor(h / Height))};
}

// Where the last whole drawing put the picture (null: none shown), so that a frame that changes
// only part of it redraws only that part while the screen keeps its size.
let drawnPlace = null;

const screenArea = document.getElementById('screen');

function screenSize() {
  const ratio = window.devicePixelRatio || 1;
  return {width: Math.max(1, Math.round(screenArea.clientWidth * ratio)),
    height: Math.max(1, Math.round(screenArea.clientHeight * ratio))};
}

function samePlace(a, b) {
  return a.width === b.width && a.height === b.height && a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
}

// Up by whole factors with nearest-neighbour (crisp pixels, even rows) into the canvas, which the
// browser's compositor then stretches the rest of the way with linear filtering onto its place on
// the screen: drawing the whole screen's picture at each frame cost the page's thread as much
// again as everything else it does. With `areas` (where the frame changed), only those are drawn
// again, which comes out as a whole drawing makes it.
function render(areas) {
  const {width, height} = screenSize();
  const place = {width, height, ...layout(width, height)};
  const showing = run && !run.ended && run.shown >= 0;
  const context = picture.getContext('2d');
  const {factorX, factorY} = place;
  if (areas !== undefined && showing && drawnPlace && samePlace(place, drawnPlace)) {
    if (areas.length === 0) return;
    context.save();
    context.beginPath();
    for (const area of areas) context.rect(area.x * factorX, area.y * factorY, area.w * factorX, area.h * factorY);
    context.clip();
    context.imageSmoothingEnabled = false;
    context.drawImage(frameCanvas, 0, 0, picture.width, picture.height);
    context.restore();
    return;
  }
  const ratio = window.devicePixelRatio || 1;
  Object.assign(picture.style, {left: `${place.x / ratio}px`, top: `${place.y / ratio}px`,
    width: `${place.w / ratio}px`, height: `${place.h / ratio}px`});
  if (picture.width !== Width * factorX || picture.height !== Height * factorY) {
    picture.width = Width * factorX;
    picture.height = Height * factorY;
  }
  context.fillStyle = '#000';
  context.fillRect(0, 0, picture.width, picture.height);
  drawnPlace = showing ? place : null;
  if (!showing) return;
  context.imageSmoothingEnabled = false;
  context.drawImage(frameCanvas, 0, 0, picture.width, picture.height);
}

// The frame on the 320x200 canvas (null: none, or cleared).
let painted = null;
// A frame changes in tiles of this many pixels square: the dots of one frame and the next are
// few and scattered, and redrawing only the tiles they touch saves most of the drawing.
const Tile = 8;
const tileColumns = Width / Tile;
const changedTiles = new Uint8Array(tileColumns * (Height / Tile));

// Paints a frame onto the 320x200 canvas where it differs from the one there, and returns where
// that is: a list of rectangles ({x, y, w, h}), empty where nothing changed.
function paintFrame(pixels) {
  const out = new Uint32Array(frameImage.data.buffer);
  changedTiles.fill(painted === null ? 1 : 0);
  for (let y = 0, i = 0; y < Height; ++y) {
    const row = (y / Tile | 0) * tileColumns;
    for (let x = 0; x < Width; ++x, ++i) {
      if (painted !== null && pixels[i] === painted[i]) continue;
      out[i] = palette[pixels[i]];
      changedTiles[row + (x / Tile | 0)] = 1;
    }
  }
  painted = pixels;
  // Runs of changed tiles along each row of tiles.
  const areas = [];
  for (let row = 0; row < Height / Tile; ++row) {
    for (let column = 0; column < tileColumns;) {
      if (!changedTiles[row * tileColumns + column]) {
        ++column;
        continue;
      }
      const first = column;
      while (column < tileColumns && changedTiles[row * tileColumns + column]) ++column;
      const area = {x: first * Tile, y: row * Tile, w: (column - first) * Tile, h: Tile};
      frameContext.putImageData(frameImage, 0, 0, area.x, area.y, area.w, area.h);
      areas.push(area);
    }
  }
  return areas;
}

const StatusInterval = 100;  // milliseconds
let statusWritten = -Infinity;

function show(index) {
  const changed = paintFrame(run.frames[index]);
  // Frames before the one on show are never shown again.
  for (let i = run.shown; i >= 0 && i < index; ++i) run.frames[i] = null;
  run.shown = index;
  window.dotsphere.shown += 1;
  render(changed);
  // While frames follow each other, the status line's frame number is written a few times a
  // second rather than at each: every change costs the browser a new layout and picture of the
  // controls, about as much as drawing the frame. A held frame is always the one it names.
  const now = performance.now();
  if (paused() || now - statusWritten >= StatusInterval) {
    statusWritten = now;
    updateStatus();
  }
  announce('frame', {frame: index, seed: run.seed});
}

// After the last frame the screen returns to text mode: the picture goes dark.
function end() {
  run.ended = true;
  core._dotsphere_pace_stop();
  frameContext.clearRect(0, 0, Width, Height);
  painted = null;
  render();
  showText(run.text);
  updateStatus();
  writeAddress();
  announce('end', {seed: run.seed, late: window.dotsphere.late});
}

function pause(hold) {
  if (!run || run.ended || paused() === hold) return;
  core._dotsphere_pace_toggle_pause(run.shown, performance.now());
  // Going on: the next frame starts as soon as enough are drawn ahead, at the rate from there.
  if (!hold) run.clockStarted = false;
  updateStatus();
  writeAddress();
  if (hold) announce('paused', {frame: run.shown, seed: run.seed});
  else if (rate() === 0) showLatest();
  else requestAnimationFrame(tick);
}

// Unpaced: the last frame drawn is shown at once, and the run ends with the last of all.
function showLatest() {
  const latest = run.frames.length - 1;
  if (latest > run.shown) show(latest);
  if (run.shown === Frames - 1) end();
}

// While paused, the frame on show ends and the next is shown (as soon as it is drawn) and held;
// after the last one the run ends.
function step() {
  if (!run || run.ended || !paused()) return;
  if (run.shown === Frames - 1) {
    end();
    return;
  }
  core._dotsphere_pace_step();
  takeStep();
}

// The step asked for, once the next frame is drawn.
function takeStep() {
  if (!core._dotsphere_pace_stepping(run.shown) || run.shown + 1 >= run.frames.length) return;
  core._dotsphere_pace_frame_ended(run.shown, performance.now());
  show(run.shown + 1);
  writeAddress();
}

// Halves, doubles or restores the rate as the pacer does (the frame on show keeps its start).
// Unpaced stays unpaced.
function changeRate(control) {
  if (!run || run.ended || rate() === 0) return;
  const before = rate();
  control(run.shown, performance.now());
  if (rate() !== before) updateStatus();
}

// As closing the window: the frames still to come are not shown, and the picture goes dark.
function quit() {
  if (!run || run.ended || run.seed === undefined) return;
  if (worker) worker.terminate();
  worker = null;
  end();
}

// Frames drawn ahead before playback starts, beyond what the worker's pace asks for: its code
// is compiled again, faster, while it runs, so its first frames come slower than the rest.
const StartLead = 16;

// Once frames are shown, painting them takes the processor from the worker: on one core shared
// with other work, the worker then keeps only part of the pace it had before. The start allows
// for a quarter of it, which leaves no frame late with one busy loop on that core.
const PlaybackSlowdown = 4;

// Whether enough frames are drawn ahead that, at the pace the worker has kept so far slowed by
// painting, every later one is drawn before it is due.
function readyToPlay() {
  const ahead = run.frames.length - (run.shown + 1);
  const remaining = Frames - (run.shown + 1);
  if (ahead >= remaining) return true;
  if (run.frames.length < 2) return false;
  const perFrame = PlaybackSlowdown * (run.lastArrival - run.firstArrival) / (run.frames.length - 1);
  const behind = Math.max(0, 1 - 1000 / rate() / perFrame);
  return ahead >= Math.ceil(remaining * behind) + StartLead;
}

// At each refresh the frame that the pacer says is due is shown, so a 60 Hz screen skips some
// and nothing drifts. A frame not yet drawn when it is due is late: the one before stays on show
// meanwhile.
function tick(now) {
  if (!run || run.ended || paused() || rate() === 0) return;
  const next = run.shown + 1;
  if (!run.clockStarted) {
    if (!readyToPlay()) return;  // asked for again when the next frame arrives
    core._dotsphere_pace_start_from(next, now);
    run.clockStarted = true;
    run.lateChecked = next - 1;
  }
  const due = core._dotsphere_pace_due(run.shown, now);
  for (; run.lateChecked < Math.min(due, Frames - 1); ++run.lateChecked) {
    if (run.lateChecked + 1 >= run.frames.length) window.dotsphere.late += 1;
  }
  const target = Math.min(due, run.frames.length - 1, stopAt ?? Frames - 1);
  if (target > run.shown) show(target);
  if (stopAt !== undefined && run.shown === stopAt) {
    stopAt = undefined;
    pause(true);
    return;
  }
  if (due >= Frames && run.shown === Frames - 1) {
    end();
    return;
  }
  requestAnimationFrame(tick);
}

function receive({data}) {
  // Frames still on their way when the viewer ended the run are not shown.
  if (data.type === 'frame' && run.ended) return;
  if (data.type === 'seed') {
    run.seed = data.seed;
    writeAddress();
    updateStatus();
  } else if (data.type === 'frame') {
    run.frames.push(data.pixels);
    window.dotsphere.drawn = run.frames.length;
    run.lastArrival = performance.now();
    run.firstArrival ??= run.lastArrival;
    const index = run.frames.length - 1;
    if (stopAt !== undefined && index === stopAt && (rate() === 0 || run.shown < 0)) {
      // A link to one picture: shown as soon as it is drawn, and held.
      stopAt = undefined;
      show(index);
      pause(true);
    } else if (index === run.shown + 1 && core._dotsphere_pace_stepping(run.shown)) {
      takeStep();
    } else if (stopAt === undefined && rate() === 0 && !paused()) {
      showLatest();
    } else if (stopAt === undefined && !run.clockStarted && !paused()) {
      requestAnimationFrame(tick);
    }
  } else if (data.type === 'text') {
    run.text.push(data.line);
    if (run.shown < 0) showText(run.text);
  } else if (data.type === 'end') {
    if (data.status !== 0 && run.frames.length < Frames) {
      run.ended = true;
      render();
      showText(run.text);
      updateStatus();
    }
  } else if (data.type === 'failed') {
    notRunning(data.part, data.reason);
  }
}

// The animation's module runs in a worker, off the page's thread, where the browser starts one.
// Where it does not (Chromium refuses the workers of a page opened from a folder; worker.js may
// not load), the module runs on the page's own thread, which then draws every frame of a run
// before showing the first: the same frames, later.
let onPageThread = false;

function openCore(onMessage) {
  if (!onPageThread) {
    try {
      const core = new Worker('worker.js');
      core.onmessage = onMessage;
      return core;
    } catch {
      onPageThread = true;
    }
  }
  return new PageThreadCore(onMessage);
}

// dotsphere.js loaded into the page, once, for every module started on its thread.
let moduleScript = null;

function loadModuleScript() {
  moduleScript ??= new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'dotsphere.js';
    script.onload = resolve;
    script.onerror = reject;
    document.head.append(script);
  });
  return moduleScript;
}

// A worker's face for a module on the page's thread: requests are answered, and its messages
// delivered, each in a task of its own, as a worker's would be; none after `terminate`. Each has
// a module of its own, as each worker has: a module runs the animation once.
class PageThreadCore {
  constructor(onMessage) {
    this.onmessage = onMessage;
    this.onerror = null;
    this.terminated = false;
    const deliver = (data) => setTimeout(() => this.terminated || this.onmessage({data}));
    this.answer = loadModuleScript().then(() => dotsphereAnswers(deliver),
                                          () => () => deliver({type: 'failed', part: 'dotsphere.js'}));
  }

  postMessage(data) {
    setTimeout(() => this.answer.then((answer) => this.terminated || answer(data)));
  }

  terminate() {
    this.terminated = true;
  }
}

// Says which part of the page could not start, and why: the module's own reason, or what the
// server answered for the file (a page opened from a folder cannot ask).
async function notRunning(part, reason) {
  status.textContent = 'not running';
  if (reason === undefined) {
    reason = 'it is missing from the page\'s folder or cannot be read';
    if (location.protocol === 'http:' || location.protocol === 'https:') {
      try {
        const answer = await fetch(part, {method: 'HEAD', cache: 'no-store', signal: AbortSignal.timeout(5000)});
        reason = answer.ok ? 'it does not load as a script' : `the server answered ${answer.status} ${answer.statusText}`.trim();
      } catch (error) {
        reason = `the server does not answer (${error.message})`;
      }
    }
    showText([`dotsphere: cannot load ${part}: ${reason}`]);
  } else {
    showText([`dotsphere: cannot start ${part}: ${reason}`]);
  }
}

// The palette first, from the module that draws the frames: the page paints with it. A worker
// that fails before it answers (worker.js not found, or not a script) gives way to the page's
// thread.
function begin() {
  let answered = false;
  const first = openCore(({data}) => {
    answered = true;
    if (data.type === 'failed') {
      receive({data});
      return;
    }
    if (data.type !== 'palette') return;
    // Laid out as bytes, not computed as 0xAABBGGRR, which only a little-endian machine
    // stores in the canvas's order.
    const bytes = new Uint8Array(4 * 256);
    for (let i = 0; i < 256; ++i) bytes.set([...data.colours.subarray(3 * i, 3 * i + 3), 0xFF], 4 * i);
    palette = new Uint32Array(bytes.buffer);
    pngWorker = first;
    start(requestedSeed);
  });
  first.onerror = (event) => {
    event.preventDefault();
    if (answered) return;
    first.terminate();
    onPageThread = true;
    begin();
  };
  first.postMessage({type: 'palette'});
}

function start(seed) {
  if (worker) worker.terminate();
  run = {seed, frames: [], shown: -1, ended: false, clockStarted: false, text: []};
  core._dotsphere_pace_begin(startingRate);
  window.dotsphere.drawn = 0;
  window.dotsphere.late = 0;
  window.dotsphere.shown = 0;
  window.dotsphere.started = performance.now();
  showText([]);
  render();
  updateStatus();
  worker = openCore(receive);
  worker.onerror = (event) => {
    showText([`dotsphere cannot run in this browser: ${event.message || 'its worker failed'}`]);
    event.preventDefault();
  };
  worker.postMessage({type: 'run', seed});
}

// The browser saves the file the worker made, under a name that says what it holds.
function offerPng({data}) {
  if (data.type !== 'png') return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([data.bytes], {type: 'image/png'}));
  link.download = data.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The whole run of the seed on show as the GIF file --record writes, made by a worker of its own
// that runs it again, so that the page stays responsive and the animation keeps its pace; one
// at a time, its progress said meanwhile, and a failure said in one line.
function saveGif() {
  if (!run || run.seed === undefined || gifWorker) return;
  const name = `dotsphere-${run.seed}.gif`;
  const finish = (line) => {
    gifWorker.terminate();
    gifWorker = null;
    notice.textContent = line;
    updateStatus();
  };
  gifWorker = openCore(({data}) => {
    if (data.type === 'progress') {
      notice.textContent = `making ${name}: ${data.done}/${data.total} frames`;
    } else if (data.type === 'gif') {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([data.bytes], {type: 'image/gif'}));
      link.download = data.name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      finish('');
      announce('gif', {name: data.name});
    } else if (data.type === 'failed') {
      const reason = data.reason ?? `${data.part} did not load`;
      finish(`dotsphere: cannot make ${name}: ${reason}`);
      announce('gif-failed', {reason});
    }
  });
  gifWorker.onerror = (event) => {
    event.preventDefault();
    const reason = event.message || 'its worker failed';
    finish(`dotsphere: cannot make ${name}: ${reason}`);
    announce('gif-failed', {reason});
  };
  notice.textContent = `making ${name}`;
  updateStatus();
  gifWorker.postMessage({type: 'gif', seed: run.seed, name});
}

// The address, which holds the seed and, while paused, the frame, onto the clipboard.
async function copyLink() {
  if (!run || run.seed === undefined) return;
  writeAddress();
  try {
    if (!navigator.clipboard) throw new Error('this browser gives the page no clipboard');
    await navigator.clipboard.writeText(location.href);
    notice.textContent = 'link copied';
  } catch (error) {
    notice.textContent = `dotsphere: cannot copy the link: ${error.message}`;
  }
}

// The frame on show as the PNG file --frames writes, made by a worker of its own, so that a
// frame can be saved while the animation's worker is still drawing.
function save() {
  if (!run || run.ended || run.shown < 0) return;
  if (!pngWorker) pngWorker = openCore(offerPng);
  pngWorker.onmessage = offerPng;
  const frame = String(run.shown).padStart(3, '0');
  pngWorker.postMessage({type: 'png', pixels: run.frames[run.shown], name: `dotsphere-${run.seed}-frame-${frame}.png`});
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else screenArea.requestFullscreen().catch(() => {});
}

function toggleAspect() {
  square = !square;
  buttons.aspect.textContent = square ? '4:3 picture' : labels.aspect;
  render();
  writeAddress();
}

buttons.gif.addEventListener('click', saveGif);
buttons.link.addEventListener('click', copyLink);
// What each action of the key table does here, by its name there.
const actions = {
  quit,
  pause: () => run && pause(!paused()),
  step,
  slower: () => changeRate(core._dotsphere_pace_slower),
  faster: () => changeRate(core._dotsphere_pace_faster),
  startingRate: () => changeRate(core._dotsphere_pace_back_to_starting_rate),
  fullscreen: toggleFullscreen,
  save,
  aspect: toggleAspect,
  again: () => run && run.ended && start(undefined),
  same: () => run && run.ended && start(run.seed),
};
// The keys that step and change the rate come as the characters typed, wherever a layout puts
// them ('[' and ']' need AltGr on some, which some systems report as Ctrl and Alt); held down,
// they repeat. The others count once, with no modifier held.
const typedKeys = {};
const pressedKeys = {};

// A button for each action of the table that the page has, after the status line and titled
// with its keys, and the list of keys the page shows; the keys bound.
function bindKeys() {
  const names = {};
  let last = status;
  for (const row of facts.keys) {
    for (const press of row.presses) {
      const action = actions[press.action];
      if (!action) continue;
      (press.typed ? typedKeys : pressedKeys)[press.key] = action;
      (names[press.action] ??= []).push(press.name);
      if (buttons[press.action]) continue;
      const button = document.createElement('button');
      button.type = 'button';
      button.id = press.action;
      labels[press.action] = press.label;
      button.textContent = press.label;
      button.addEventListener('click', action);
      buttons[press.action] = button;
      last.after(button);
      last = button;
    }
  }
  for (const [action, keys] of Object.entries(names)) buttons[action].title = keys.join(' or ');
  keyList.title = facts.keys.map((row) => `${row.presses.map((press) => press.name).join(', ')}: ${row.words}`)
      .join('\n');
}

screenArea.addEventListener('dblclick', toggleFullscreen);
document.addEventListener('keydown', (event) => {
  if (!facts) return;
  const altGraph = event.getModifierState('AltGraph');
  const typed = typedKeys[event.key];
  if (typed && (altGraph || !(event.ctrlKey || event.altKey || event.metaKey))) {
    event.preventDefault();
    typed();
    return;
  }
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  // In fullscreen the browser takes Esc to leave it; should the key still come, it only leaves.
  const action = key === 'Escape' && document.fullscreenElement ? () => document.exitFullscreen() : pressedKeys[key];
  if (!action) return;
  event.preventDefault();
  if (!event.repeat) action();
});
new ResizeObserver(() => render()).observe(screenArea);

// The module on this thread first: the keys, the rates and the pacer come from it.
async function boot() {
  try {
    await loadModuleScript();
  } catch {
    notRunning('dotsphere.js');
    return;
  }
  let abortReason;
  try {
    core = await DotsphereModule({onAbort: (what) => (abortReason = what)});
  } catch (error) {
    notRunning('dotsphere.js', String(abortReason ?? (error && error.message) ?? error));
    return;
  }
  facts = JSON.parse(core.UTF8ToString(core._dotsphere_page_facts()));
  Frames = facts.frames;
  bindKeys();
  if (square) buttons.aspect.textContent = '4:3 picture';
  readAddress();
  if (problems.length > 0) {
    showText(problems.map((problem) => `dotsphere: ${problem}`));
    status.textContent = 'not running';
  } else {
    begin();
  }
}

if (typeof WebAssembly !== 'object') {
  showText(['dotsphere needs a browser with WebAssembly.']);
  status.textContent = 'not running';
} else {
  boot();
}

// After one visit the page opens with no network: its service worker keeps its parts. A page
// opened from a folder has none and needs none; a browser that refuses one only loses that.
if ('serviceWorker' in navigator && (location.protocol === 'http:' || location.protocol === 'https:')) {
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
}
