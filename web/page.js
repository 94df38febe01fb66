// The page: starts the animation's worker and the screen that shows its frames (each when it is
// due, from the screen's timestamps, whatever its refresh rate, by the program's own pacer),
// lays the picture out, says what is on show, and keeps the seed and the frame on show in the
// address. Its keys and their buttons come from the program's key table.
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

// The pacer's state as the screen last told it: whether paused, and the rate.
const paused = () => Boolean(run && run.paused);
const rate = () => run.rate;

let worker = null;
let screen = null;
let gifWorker = null;
let run = null;

// What the tests and anyone curious can read: the frames drawn so far, those shown, those that
// came too late for their time (as the screen last told them), and the size of the picture's
// canvas. With `watch` set before the page starts, the screen tells every frame it shows (else
// a few a second), and the hidden canvas holds each, wherever the screen drew it.
window.dotsphere = {frameCanvas, drawn: 0, shown: 0, late: 0, picture: null, watch: window.dotsphere?.watch === true};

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
  if (rate() === run.startingRate) return '';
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

const screenArea = document.getElementById('screen');

function screenSize() {
  const ratio = window.devicePixelRatio || 1;
  return {width: Math.max(1, Math.round(screenArea.clientWidth * ratio)),
    height: Math.max(1, Math.round(screenArea.clientHeight * ratio))};
}

// The picture laid out on the screen: its place, and its canvas enlarged by whole factors, which
// the screen draws.
function render() {
  const {width, height} = screenSize();
  const place = {width, height, ...layout(width, height)};
  const ratio = window.devicePixelRatio || 1;
  Object.assign(picture.style, {left: `${place.x / ratio}px`, top: `${place.y / ratio}px`,
    width: `${place.w / ratio}px`, height: `${place.h / ratio}px`});
  if (screen) screen.postMessage({type: 'place', place});
  return place;
}

// What the screen says: what it shows, the pacer's state, the end of the run, a PNG file.
function fromScreen({data}) {
  if (data.type === 'shown') {
    Object.assign(run, {shown: data.frame, paused: data.paused, rate: data.rate});
    Object.assign(window.dotsphere, {shown: data.shown, drawn: data.drawn, late: data.late});
    if (data.rgba) frameCanvas.getContext('2d').putImageData(new ImageData(data.rgba, Width, Height), 0, 0);
    updateStatus();
    // A step, held.
    if (paused()) writeAddress();
    announce('frame', {frame: data.frame, seed: run.seed});
  } else if (data.type === 'drawn') {
    window.dotsphere.drawn = data.drawn;
  } else if (data.type === 'pace') {
    Object.assign(run, {paused: data.paused, rate: data.rate, startingRate: data.startingRate});
    if (data.frame !== undefined) run.shown = data.frame;
    if (data.held) stopAt = undefined;
    updateStatus();
    if (data.frame !== undefined) writeAddress();
    if (data.held) announce('paused', {frame: run.shown, seed: run.seed});
  } else if (data.type === 'size') {
    window.dotsphere.picture = {width: data.width, height: data.height};
  } else if (data.type === 'end') {
    // After the last frame the screen returns to text mode: the picture goes dark.
    run.ended = true;
    Object.assign(window.dotsphere, {shown: data.shown, late: data.late});
    showText(run.text);
    updateStatus();
    writeAddress();
    announce('end', {seed: run.seed, late: data.late});
  } else if (data.type === 'png') {
    offerPng({data});
  } else if (data.type === 'picture') {
    pictureReaders.shift()(data);
  }
}

// The picture's canvas as the screen holds it: resolves to its width, height and pixels.
const pictureReaders = [];
window.dotsphere.readPicture = () => new Promise((resolve) => {
  pictureReaders.push(resolve);
  screen.postMessage({type: 'picture'});
});

// What the viewer asks of the run on show, by the key table's name of it.
function control(action) {
  if (run && !run.ended) screen.postMessage({type: 'control', action});
}

// As closing the window: the frames still to come are not drawn.
function quit() {
  if (!run || run.ended || run.seed === undefined) return;
  if (worker) worker.terminate();
  worker = null;
  control('quit');
}

// What the animation says: the seed, its text and its end.
function receive({data}) {
  if (data.type === 'seed') {
    run.seed = data.seed;
    writeAddress();
    updateStatus();
  } else if (data.type === 'text') {
    run.text.push(data.line);
    if (run.shown < 0) showText(run.text);
  } else if (data.type === 'end') {
    if (data.status !== 0 && window.dotsphere.drawn < Frames) {
      run.ended = true;
      screen.postMessage({type: 'stop'});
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
// before showing the first: the same frames, later. The screen runs in a worker of its own
// where the browser can hand that worker the picture's canvas, and on the page's thread
// otherwise.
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

// The first module says it has started: a worker that fails before it does (worker.js not
// found, or not a script) gives way to the page's thread. That module is then the screen's.
function begin() {
  let answered = false;
  const first = openCore(({data}) => {
    answered = true;
    if (data.type === 'failed') {
      receive({data});
      return;
    }
    if (data.type !== 'ready') return;
    openScreen(first);
    start(requestedSeed);
  });
  first.onerror = (event) => {
    event.preventDefault();
    if (answered) return;
    first.terminate();
    onPageThread = true;
    begin();
  };
  first.postMessage({type: 'ready'});
}

// The screen in the first module's worker, which takes the picture's canvas over, where the
// browser can hand it one (before anything has drawn on it); on the page's thread otherwise.
function openScreen(first) {
  const place = render();
  if (first instanceof Worker && typeof picture.transferControlToOffscreen === 'function') {
    screen = first;
    const canvas = picture.transferControlToOffscreen();
    screen.postMessage({type: 'draw', canvas, place}, [canvas]);
  } else {
    if (first instanceof Worker) first.terminate();
    screen = first instanceof Worker ? new PageThreadCore(fromScreen) : first;
    const frames = Object.assign(document.createElement('canvas'), {width: Width, height: Height});
    screen.postMessage({type: 'draw', canvas: picture, frameCanvas: frames, place});
  }
  screen.onmessage = fromScreen;
}

function start(seed) {
  if (worker) worker.terminate();
  run = {seed, shown: -1, ended: false, text: [], paused: false, rate: startingRate, startingRate};
  window.dotsphere.drawn = 0;
  window.dotsphere.late = 0;
  window.dotsphere.shown = 0;
  window.dotsphere.started = performance.now();
  showText([]);
  updateStatus();
  // The frames go from the animation straight to the screen.
  const frames = new MessageChannel();
  screen.postMessage({type: 'play', port: frames.port2, rate: startingRate, stopAt, watch: window.dotsphere.watch},
                     [frames.port2]);
  worker = openCore(receive);
  worker.onerror = (event) => {
    showText([`dotsphere cannot run in this browser: ${event.message || 'its worker failed'}`]);
    event.preventDefault();
  };
  worker.postMessage({type: 'run', seed, port: frames.port1}, [frames.port1]);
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

// The frame on show as the PNG file --frames writes, made by the screen's module, which holds
// the frame (and names the file after it), so that a frame can be saved while the animation's
// worker is still drawing.
function save() {
  if (!run || run.ended || run.shown < 0) return;
  screen.postMessage({type: 'png', seed: run.seed});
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
  pause: () => control('pause'),
  step: () => control('step'),
  slower: () => control('slower'),
  faster: () => control('faster'),
  startingRate: () => control('startingRate'),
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
