// The page in headless Chromium: every frame read back from its canvas is the pinned one, paced
// playback keeps the original refresh rate, a link to one frame shows that frame, the PNG the
// page saves is the file --frames writes, the GIF it saves the file --record writes, and the
// keys step, change the rate and end the run.
//   DOTSPHERE_PAGE            the page's folder
//   DOTSPHERE_NODE_MODULES    the folder holding playwright-core
//   DOTSPHERE_FIXTURES        tests/fixtures
//   DOTSPHERE_NATIVE_PROGRAM  the native program, whose --frames the saved PNG must equal
//   DOTSPHERE_CHROMIUM        Chromium (default: chromium or chromium-browser on PATH)
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {launchChromium, servePage} from './browser.mjs';

const Frames = 400;
const OriginalRate = 25175000 / (800 * 449);

// Seed -> the 400 digests of tests/fixtures/reference-frames.txt, as hexadecimal text.
function pinnedFrames() {
  const pinned = new Map();
  for (const line of fs.readFileSync(path.join(process.env.DOTSPHERE_FIXTURES, 'reference-frames.txt'), 'utf8').split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const [seed, frame, digest] = line.trim().split(/\s+/);
    const frames = pinned.get(Number(seed)) ?? [];
    assert.equal(Number(frame), frames.length);
    frames.push(digest.padStart(16, '0'));
    pinned.set(Number(seed), frames);
  }
  return pinned;
}

// The default palette's 8-bit colours, from the fixture's DAC levels rounded to nearest.
function paletteColours() {
  const colours = [];
  for (const line of fs.readFileSync(path.join(process.env.DOTSPHERE_FIXTURES, 'vga-default-palette.txt'), 'utf8').split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const [, ...levels] = line.trim().split(/\s+/).map(Number);
    colours.push(levels.map((level) => Math.floor((level * 255 + 31) / 63)));
  }
  return colours;
}

// Installed in the page before its own script, which is asked to keep each frame on show on the
// hidden 320x200 canvas wherever it is drawn: after every frame it shows, that canvas is read
// back, turned into palette indices (the ones the animation draws with, 0 and 17
// to 31, where colours repeat) and hashed with FNV-1a, 64 bits.
function watchFrames(colours) {
  const index = new Map();
  for (const i of [0, ...Array.from({length: 15}, (_, k) => 17 + k), ...colours.keys()]) {
    const [r, g, b] = colours[i];
    const key = (r << 16) | (g << 8) | b;
    if (!index.has(key)) index.set(key, i);
  }
  window.dotsphere = {watch: true};
  window.seen = {digests: [], frames: [], times: [], end: null, ends: [], paused: null, errors: [], addresses: []};
  const replaceState = history.replaceState.bind(history);
  history.replaceState = (state, unused, url) => {
    window.seen.addresses.push(String(url));
    replaceState(state, unused, url);
  };
  const digest = (rgba) => {
    let lo = 0x84222325;
    let hi = 0xCBF29CE4;
    for (let p = 0; p < rgba.length; p += 4) {
      const value = index.get((rgba[p] << 16) | (rgba[p + 1] << 8) | rgba[p + 2]) ?? 256;
      lo = (lo ^ value) >>> 0;
      // times 0x100000001B3, modulo 2^64
      const product = lo * 0x1B3;
      const carry = Math.floor(product / 0x100000000);
      hi = (Math.imul(hi, 0x1B3) + carry + (lo << 8)) >>> 0;
      lo = product >>> 0;
    }
    return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
  };
  document.addEventListener('dotsphere:frame', (event) => {
    const canvas = document.getElementById('frame');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    window.seen.frames.push(event.detail.frame);
    window.seen.digests.push(digest(pixels));
    window.seen.times.push(performance.now());
  });
  document.addEventListener('dotsphere:end', (event) => {
    window.seen.end = {time: performance.now(), late: event.detail.late};
    window.seen.ends.push(window.seen.frames.length);
  });
  document.addEventListener('dotsphere:paused', (event) => {
    window.seen.paused = event.detail;
    window.seen.pausedTime = performance.now();
  });
}

const pinned = pinnedFrames();
const colours = paletteColours();
let server;
let origin;
let chromium;

before(async () => {
  ({server, origin} = await servePage(path.resolve(process.env.DOTSPHERE_PAGE)));
  chromium = await launchChromium();
});

after(async () => {
  await chromium?.close();
  server?.close();
});

// The PNG file S saves from the page.
async function savePng(page) {
  const download = page.waitForEvent('download', {timeout: 20000});
  await page.keyboard.press('s');
  return fs.readFileSync(await (await download).path());
}

// The frame's PNG file as the native program's --frames writes it.
function nativePng(seed, frame) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dotsphere-page-'));
  try {
    execFileSync(process.env.DOTSPHERE_NATIVE_PROGRAM, ['--display', 'none', '--rate', '0', '--seed', String(seed), '--frames', folder]);
    return fs.readFileSync(path.join(folder, `frame-${String(frame).padStart(3, '0')}.png`));
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

// Opens the page at `query` (`at` its address, in a browser context made with `context`, the
// browser changed by the script `browser` before the page's own); the console's errors and the
// page's own are collected.
async function open(query, at = `${origin}/`, context = {viewport: {width: 960, height: 760}}, browser = undefined) {
  const page = await chromium.browser.newPage({...context, acceptDownloads: true});
  if (browser) await page.addInitScript(browser);
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(watchFrames, colours);
  await page.goto(`${at}${query}`);
  return {page, errors};
}

for (const seed of [0, 0xDEADBEEF]) {
  test(`every frame on the canvas is the pinned one, seed ${seed}`, {timeout: 180000}, async () => {
    const {page, errors} = await open(`?seed=${seed}&rate=0`);
    await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 170000, polling: 200});
    const seen = await page.evaluate(() => window.seen);
    await page.close();
    assert.deepEqual(seen.frames, Array.from({length: Frames}, (_, k) => k), 'every frame shown once, in order');
    const differing = seen.digests.flatMap((digest, k) => (digest === pinned.get(seed)[k] ? [] : [k]));
    assert.deepEqual(differing, [], 'frames that differ from the pinned ones');
    assert.deepEqual(errors, []);
  });
}

// The pace alone, not the worker's speed on a busy machine: held at frame 0 until every frame
// is drawn, then played, frames 1 to 399 must take 399 refreshes of the original screen.
test('paced frames take their refreshes of the original screen, whatever the refresh of this one', {timeout: 120000}, async (t) => {
  const {page, errors} = await open('?seed=42&frame=0');
  await page.waitForFunction(() => window.dotsphere.drawn === 400 && window.seen.paused !== null, null,
                             {timeout: 110000, polling: 100});
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 60000, polling: 200});
  const seen = await page.evaluate(() => window.seen);
  await page.close();
  assert.equal(seen.frames[1], 1, 'the first frame shown once played');
  const seconds = (seen.end.time - seen.times[1]) / 1000;
  const expected = (Frames - 1) / OriginalRate;
  t.diagnostic(`${seconds.toFixed(3)} s for ${expected.toFixed(3)} s, ${seen.frames.length} frames shown`);
  assert.ok(Math.abs(seconds - expected) <= 0.05 * expected, `${seconds} s`);
  assert.equal(seen.frames.at(-1), Frames - 1);
  assert.deepEqual(errors, []);
});

test('a link to one frame shows that frame, and the PNG saved is the one --frames writes', {timeout: 120000}, async () => {
  const seed = 42;
  const frame = 150;
  const {page, errors} = await open(`?seed=${seed}&frame=${frame}`);
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  const seen = await page.evaluate(() => window.seen);
  assert.deepEqual(seen.paused, {frame, seed});
  assert.equal(seen.digests.at(-1), pinned.get(seed)[frame]);
  const address = new URL(page.url()).searchParams;
  assert.equal(address.get('seed'), String(seed));
  assert.equal(address.get('frame'), String(frame));
  const framesWritten = seen.addresses.map((url) => new URL(url, origin).searchParams.get('frame'));
  assert.ok(framesWritten.length > 0, 'the address was written');
  assert.deepEqual(framesWritten.filter((value) => value !== String(frame)), [], 'addresses written without the frame');

  const saved = await savePng(page);
  await page.close();
  assert.ok(saved.equals(nativePng(seed, frame)), 'the saved PNG differs from the one --frames writes');
  assert.deepEqual(errors, []);
});

// Every text the GIF's notice shows from now on, and whether the button was usable then.
function watchGifNotice() {
  window.gifNotices = [];
  const notice = document.getElementById('notice');
  const button = document.getElementById('gif');
  new MutationObserver(() => window.gifNotices.push({text: notice.textContent, disabled: button.disabled}))
      .observe(notice, {childList: true, characterData: true, subtree: true});
}

test('Save GIF downloads the file --record writes for the seed, saying how far it is meanwhile', {timeout: 180000}, async () => {
  const seed = 0x5EED1E55;
  const {page, errors} = await open(`?seed=${seed}&frame=3`);
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  await page.evaluate(watchGifNotice);
  const download = page.waitForEvent('download', {timeout: 170000});
  await page.click('#gif');
  const saved = await download;
  assert.equal(saved.suggestedFilename(), `dotsphere-${seed}.gif`);
  const bytes = fs.readFileSync(await saved.path());
  await page.waitForFunction(() => !document.getElementById('gif').disabled, null, {timeout: 10000, polling: 100});
  const notices = await page.evaluate(() => window.gifNotices);
  const paused = await page.evaluate(() => window.seen.paused);
  await page.close();

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dotsphere-page-'));
  try {
    const file = path.join(folder, 'run.gif');
    execFileSync(process.env.DOTSPHERE_NATIVE_PROGRAM, ['--display', 'none', '--seed', String(seed), '--record', file]);
    const written = fs.readFileSync(file);
    assert.ok(bytes.equals(written), `the saved GIF (${bytes.length} bytes) differs from --record's (${written.length} bytes)`);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
  // Counted up to every kept frame, with the button taken away meanwhile, then cleared.
  const counts = notices.flatMap(({text}) => {
    const match = /^making dotsphere-\d+\.gif: (\d+)\/(\d+) frames$/.exec(text);
    return match ? [[Number(match[1]), Number(match[2])]] : [];
  });
  assert.ok(counts.length > 0, `progress shown: ${JSON.stringify(notices)}`);
  assert.deepEqual(counts.at(-1), [counts.at(-1)[1], counts.at(-1)[1]], 'the last count is the whole');
  assert.ok(counts.every(([done], k) => k === 0 || done > counts[k - 1][0]), 'the count only goes up');
  assert.ok(notices.slice(0, -1).every(({disabled}) => disabled), 'no second GIF while one is made');
  assert.deepEqual(notices.at(-1), {text: '', disabled: false});
  assert.deepEqual(paused, {frame: 3, seed}, 'the run on show is left as it was');
  assert.deepEqual(errors, []);
});

test('a GIF that cannot be made says so in one line and can be tried again', {timeout: 120000}, async () => {
  // Without the service worker, whose own requests the route would not see.
  const {page} = await open('?seed=7&frame=0', undefined, {viewport: {width: 960, height: 760}, serviceWorkers: 'block'});
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  await page.route('**/dotsphere.js', (route) => route.fulfill({status: 404}));
  await page.click('#gif');
  await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('dotsphere: '), null,
                             {timeout: 60000, polling: 100});
  const notice = await page.textContent('#notice');
  const usable = await page.isEnabled('#gif');
  await page.close();
  assert.match(notice, /^dotsphere: cannot make dotsphere-7\.gif: [^\n]+$/);
  assert.ok(usable, 'the button is usable again');
});

// The canvas holds the frame enlarged by whole factors and is stretched onto the largest
// rectangle of the picture's shape that fits the screen, centred; a wide and a tall screen, each
// shape.
test('the picture fills its shape, centred on the screen, from a whole-number enlargement', {timeout: 120000}, async () => {
  for (const viewport of [{width: 1280, height: 720}, {width: 390, height: 844}]) {
    const {page, errors} = await open('?seed=0&frame=0', undefined, {viewport});
    await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
    for (const [shape, key] of [[4 / 3, null], [320 / 200, 'a']]) {
      if (key) await page.keyboard.press(key);
      await page.waitForFunction((square) => (new URL(location.href).searchParams.get('aspect') === 'square') === square,
                                 key !== null, {timeout: 10000, polling: 50});
      const {box, screen} = await page.evaluate(() => ({
        box: document.getElementById('picture').getBoundingClientRect().toJSON(),
        screen: document.getElementById('screen').getBoundingClientRect().toJSON()}));
      const where = `${viewport.width}x${viewport.height}, shape ${shape}`;
      const gaps = [box.left - screen.left, screen.right - box.right, box.top - screen.top, screen.bottom - box.bottom];
      assert.ok(gaps.every((gap) => gap >= -0.5), `${where}: the picture leaves the screen: ${gaps}`);
      assert.ok(Math.abs(gaps[0] - gaps[1]) <= 1.5 && Math.abs(gaps[2] - gaps[3]) <= 1.5, `${where}: not centred: ${gaps}`);
      assert.ok(Math.min(gaps[0] + gaps[1], gaps[2] + gaps[3]) <= 1.5, `${where}: smaller than fits: ${gaps}`);
      assert.ok(Math.abs(box.width / box.height - shape) < 0.01, `${where}: ${box.width}x${box.height}`);
      // The canvas, which the screen's worker may hold, as the screen tells its size.
      const expected = {width: 320 * Math.max(1, Math.floor(box.width / 320)),
                        height: 200 * Math.max(1, Math.floor(box.height / 200))};
      const sized = (size) => JSON.stringify(window.dotsphere.picture) === JSON.stringify(size);
      await page.waitForFunction(sized, expected, {timeout: 10000, polling: 50}).catch(() => {});
      assert.deepEqual(await page.evaluate(() => window.dotsphere.picture), expected, where);
    }
    await page.close();
    assert.deepEqual(errors, []);
  }
});

// Held at frame 10 of a run at 0.1 frames a second, so that no frame moves on by itself.
test('the keys: . steps to exactly the next frame, [ ] and Backspace set the rate, q ends the run', {timeout: 120000}, async () => {
  const seed = 0;
  const {page, errors} = await open(`?seed=${seed}&frame=10&rate=0.1`);
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  assert.equal(await page.title(), 'dotsphere - paused');

  await page.keyboard.press('.');
  await page.waitForFunction(() => window.seen.frames.at(-1) === 11, null, {timeout: 60000, polling: 100});
  let seen = await page.evaluate(() => window.seen);
  assert.deepEqual(seen.frames, [10, 11], 'one step, one frame');
  assert.equal(seen.digests.at(-1), pinned.get(seed)[11]);
  assert.equal(new URL(page.url()).searchParams.get('frame'), '11');
  assert.ok((await savePng(page)).equals(nativePng(seed, 11)), 'the PNG saved after a step is not the frame stepped to');

  // Going on shows the next frame at once, then holds it for ten seconds; the rate keys keep
  // that frame's start.
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.seen.frames.at(-1) === 12, null, {timeout: 60000, polling: 100});

  // Frames 11 and 12 were drawn only where they changed; drawn whole again (the aspect switched
  // there and back), the picture is the same to the last pixel.
  const pictureNow = () => page.evaluate(async () => Array.from((await window.dotsphere.readPicture()).rgba).join());
  const drawnInParts = await pictureNow();
  for (const aspect of ['square', null]) {
    await page.keyboard.press('a');
    await page.waitForFunction((expected) => new URL(location.href).searchParams.get('aspect') === expected, aspect,
                               {timeout: 10000, polling: 50});
  }
  assert.ok(drawnInParts === await pictureNow(), 'the picture drawn in parts differs from the one drawn whole');
  for (const [key, title] of [[']', 'dotsphere - 0.2 Hz'], [']', 'dotsphere - 0.4 Hz'], ['[', 'dotsphere - 0.2 Hz'],
                              ['Backspace', 'dotsphere'], ['[', 'dotsphere'], [']', 'dotsphere - 0.2 Hz']]) {
    await page.keyboard.press(key);
    await page.waitForFunction((expected) => document.title === expected, title, {timeout: 10000, polling: 50});
    const status = await page.textContent('#status');
    assert.ok(title === 'dotsphere' ? !/Hz|paused/.test(status) : status.endsWith(`, ${title.slice(12)}`), status);
  }
  // Frame 12 kept its start through every change: even at the fastest of these rates, 0.4 a
  // second, it ends no sooner than 2.5 s after it began.
  seen = await page.evaluate(() => window.seen);
  const next = seen.frames.indexOf(12) + 1;
  if (next < seen.frames.length) {
    const held = seen.times[next] - seen.times[next - 1];
    assert.ok(held >= 2500 - 50, `frame 12 was on show ${held} ms`);
  }

  await page.keyboard.press('q');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 10000, polling: 50});
  const ending = await page.evaluate(async () => {
    const pixels = (await window.dotsphere.readPicture()).rgba;
    return {lit: pixels.some((value, i) => i % 4 !== 3 && value !== 0), again: !document.getElementById('again').hidden,
            same: !document.getElementById('same').hidden, status: document.getElementById('status').textContent};
  });
  await page.close();
  assert.deepEqual(ending, {lit: false, again: true, same: true, status: `seed ${seed}, ended`});
  assert.deepEqual(errors, []);
});

test('unpaced, going on after every frame was drawn during a pause shows the last one and ends', {timeout: 120000}, async () => {
  const seed = 0;
  const {page, errors} = await open(`?seed=${seed}&frame=5&rate=0`);
  await page.waitForFunction(() => window.dotsphere.drawn === 400 && window.seen.paused !== null, null,
                             {timeout: 110000, polling: 100});
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 10000, polling: 50});
  const seen = await page.evaluate(() => window.seen);
  await page.close();
  assert.deepEqual(seen.frames, [5, Frames - 1]);
  assert.equal(seen.digests.at(-1), pinned.get(seed)[Frames - 1]);
  assert.deepEqual(errors, []);
});

// A run that goes on at `rate` from a pause at `frame` (drawn ahead to the end, so that only the
// pace decides), until `until` holds of window.seen.
async function goOnFrom(frame, rate, until) {
  const seed = 0;
  const {page, errors} = await open(`?seed=${seed}&frame=${frame}&rate=${rate}`);
  await page.waitForFunction(() => window.dotsphere.drawn === 400 && window.seen.paused !== null, null,
                             {timeout: 110000, polling: 100});
  await page.keyboard.press(' ');
  await page.waitForFunction(until, null, {timeout: 60000, polling: 50});
  return {page, errors, seed};
}

test('paced, the last frame is on show for a whole frame before the end', {timeout: 120000}, async () => {
  const rate = 5;
  const {page, errors, seed} = await goOnFrom(397, rate, () => window.seen.end !== null);
  const seen = await page.evaluate(() => window.seen);
  await page.close();
  assert.deepEqual(seen.frames, [397, 398, 399]);
  assert.equal(seen.digests.at(-1), pinned.get(seed)[399]);
  const held = seen.end.time - seen.times.at(-1);
  // Less a refresh of a 60 Hz screen, at which the end may be seen early.
  assert.ok(held >= 1000 / rate - 1000 / 60 - 10, `frame 399 was on show ${held} ms`);
  assert.deepEqual(errors, []);
});

test('going on after a pause during play goes on from the frame on show', {timeout: 120000}, async () => {
  const rate = 2;
  const {page, errors} = await goOnFrom(3, rate, () => window.seen.frames.at(-1) >= 5);
  await page.keyboard.press(' ');
  // Paused for three frames' time: a run that counted it would go on three frames later.
  await page.waitForFunction((wait) => performance.now() - window.seen.pausedTime >= wait, 3000 / rate,
                             {timeout: 60000, polling: 50});
  const paused = (await page.evaluate(() => window.seen.paused)).frame;
  await page.keyboard.press(' ');
  await page.waitForFunction((last) => window.seen.frames.at(-1) >= last, paused + 2, {timeout: 60000, polling: 50});
  const seen = await page.evaluate(() => window.seen);
  await page.close();
  const after = seen.frames.slice(seen.frames.lastIndexOf(paused) + 1);
  assert.deepEqual(after.slice(0, 2), [paused + 1, paused + 2], `frames after going on from ${paused}`);
  assert.deepEqual(errors, []);
});

test('a step from frame 398 shows 399, and a step from 399 ends the run', {timeout: 120000}, async () => {
  const seed = 0;
  const {page, errors} = await open(`?seed=${seed}&frame=398&rate=0.1`);
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  await page.keyboard.press('.');
  await page.waitForFunction(() => window.seen.frames.at(-1) === 399, null, {timeout: 60000, polling: 50});
  let seen = await page.evaluate(() => window.seen);
  assert.deepEqual([seen.frames, seen.end], [[398, 399], null]);
  assert.equal(seen.digests.at(-1), pinned.get(seed)[399]);
  assert.equal(new URL(page.url()).searchParams.get('frame'), '399');
  await page.keyboard.press('.');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 10000, polling: 50});
  seen = await page.evaluate(() => window.seen);
  await page.close();
  assert.deepEqual(seen.frames, [398, 399]);
  assert.deepEqual(errors, []);
});

// What the page shows once a run has ended: a dark picture, Play again and Same seed again.
function endingShown(page) {
  return page.evaluate(async () => {
    const pixels = (await window.dotsphere.readPicture()).rgba;
    return {lit: pixels.some((value, i) => i % 4 !== 3 && value !== 0), again: !document.getElementById('again').hidden,
            same: !document.getElementById('same').hidden};
  });
}

test('Esc ends the run as q does', {timeout: 120000}, async () => {
  const {page, errors} = await open('?seed=0&frame=10&rate=0.1');
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 10000, polling: 50});
  assert.deepEqual(await endingShown(page), {lit: false, again: true, same: true});
  await page.close();
  assert.deepEqual(errors, []);
});

// Unpaced, the frames the worker has drawn but the page has not shown yet are many: none of them
// may reach the canvas after q, and Same seed again then plays the same frames from the start.
test('unpaced, q shows no frame after the end, and R plays the same seed again', {timeout: 180000}, async () => {
  const seed = 0;
  const {page, errors} = await open(`?seed=${seed}&rate=0`);
  await page.waitForFunction(() => window.seen.frames.length > 0, null, {timeout: 110000, polling: 10});
  await page.keyboard.press('q');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 10000, polling: 50});
  assert.deepEqual(await endingShown(page), {lit: false, again: true, same: true});
  await page.keyboard.press('r');
  await page.waitForFunction(() => window.seen.ends.length === 2, null, {timeout: 170000, polling: 200});
  const seen = await page.evaluate(() => window.seen);
  await page.close();
  // Everything shown after the first end belongs to the second run.
  const afterQ = seen.ends[0];
  assert.deepEqual(seen.frames.slice(afterQ), Array.from({length: Frames}, (_, k) => k), 'frames shown after q');
  assert.deepEqual(seen.digests.slice(afterQ), pinned.get(seed), 'the second run\'s frames');
  assert.deepEqual(errors, []);
});

// The address as --seed, --frame and --rate take their values: the edges of each range, in
// both its forms, are taken, and one past them is refused with a line that names it.
const queries = [
  {query: '?seed=4294967295&frame=0', shows: 'seed 4294967295, frame 0, paused'},
  {query: '?seed=0xFFFFFFFF&frame=0', shows: 'seed 4294967295, frame 0, paused'},
  {query: '?seed=0&frame=399&rate=0.1', shows: 'seed 0, frame 399, paused'},
  {query: '?seed=7&frame=0&rate=10000', shows: 'seed 7, frame 0, paused'},
  {query: '?seed=4294967296', refused: "invalid seed '4294967296': expected a whole number from 0 to 4294967295, decimal or 0x-hexadecimal"},
  {query: '?seed=0x100000000', refused: "invalid seed '0x100000000': expected a whole number from 0 to 4294967295, decimal or 0x-hexadecimal"},
  {query: '?seed=-1', refused: "invalid seed '-1': expected a whole number from 0 to 4294967295, decimal or 0x-hexadecimal"},
  {query: '?frame=400', refused: "invalid frame '400': expected a frame from 0 to 399"},
  {query: '?frame=1e2', refused: "invalid frame '1e2': expected a frame from 0 to 399"},
  {query: '?rate=10001', refused: "invalid rate '10001': expected frames a second from 0.1 to 10000, or 0 for unpaced"},
  {query: '?rate=0.09', refused: "invalid rate '0.09': expected frames a second from 0.1 to 10000, or 0 for unpaced"},
];
for (const {query, shows, refused} of queries) {
  test(`the address ${query} is ${refused ? 'refused' : 'taken'}`, {timeout: 120000}, async () => {
    const {page, errors} = await open(query);
    if (refused) {
      const text = await page.textContent('#text');
      assert.deepEqual([text, await page.textContent('#status')], [`dotsphere: ${refused}`, 'not running']);
    } else {
      await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
      assert.equal(await page.textContent('#status'), shows);
    }
    await page.close();
    assert.deepEqual(errors, []);
  });
}

// A key held down comes again and again with `repeat` set: the keys that step and change the
// rate act each time, the others once, at the first.
const heldKeys = [
  {key: '.', after: (state) => assert.deepEqual(state.frames, [10, 11, 12]), waitFor: 12},
  {key: ' ', after: (state) => assert.equal(state.title, 'dotsphere'), waitFor: 11},
  {key: 'a', after: (state) => assert.equal(state.aspect, 'square')},
];
for (const {key, after: check, waitFor} of heldKeys) {
  test(`'${key}' held down ${key === '.' ? 'repeats' : 'acts once'}`, {timeout: 120000}, async () => {
    const {page, errors} = await open('?seed=0&frame=10&rate=0.1');
    await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
    await page.keyboard.down(key);
    await page.keyboard.down(key);
    await page.keyboard.up(key);
    // The frame it leads to: going on shows the next one at once, where a second press would
    // have paused again first.
    if (waitFor !== undefined) await page.waitForFunction((frame) => window.seen.frames.at(-1) === frame, waitFor, {timeout: 60000, polling: 50});
    const state = await page.evaluate(() => ({frames: window.seen.frames, title: document.title,
                                              aspect: new URL(location.href).searchParams.get('aspect')}));
    await page.close();
    check(state);
    assert.deepEqual(errors, []);
  });
}

// A copy of the page's folder without the files named, removed when the test ends.
function pageWithout(t, ...missing) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dotsphere-page-'));
  t.after(() => fs.rmSync(folder, {recursive: true, force: true}));
  for (const name of fs.readdirSync(process.env.DOTSPHERE_PAGE)) {
    if (!missing.includes(name)) fs.copyFileSync(path.join(process.env.DOTSPHERE_PAGE, name), path.join(folder, name));
  }
  return folder;
}

// Served from a folder that lacks it.
async function servedWithout(t, ...missing) {
  const served = await servePage(pageWithout(t, ...missing));
  t.after(() => served.server.close());
  return `${served.origin}/`;
}

const openedFromFolder = (t, ...missing) => `file://${pageWithout(t, ...missing)}/index.html`;

// Where no worker starts, the animation runs on the page's own thread: Chromium starts none for a
// page opened from a folder, and a worker.js that does not load starts none either. A browser
// that cannot hand a canvas to a worker shows the frames on the page's thread too.
const withoutWorkers = [
  {name: 'opened from a folder', at: openedFromFolder},
  {name: 'served without worker.js', at: (t) => servedWithout(t, 'worker.js')},
  {name: 'in a browser without OffscreenCanvas', at: () => `${origin}/`,
   browser: () => delete HTMLCanvasElement.prototype.transferControlToOffscreen},
];
for (const {name, at, browser} of withoutWorkers) {
  test(`${name}, every frame on the canvas is the pinned one, and the PNG saved is --frames'`, {timeout: 180000}, async (t) => {
    const seed = 42;
    const {page, errors} = await open(`?seed=${seed}&rate=0`, await at(t), undefined, browser);
    await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 170000, polling: 200});
    let seen = await page.evaluate(() => window.seen);
    assert.deepEqual(seen.frames, Array.from({length: Frames}, (_, k) => k), 'every frame shown once, in order');
    const differing = seen.digests.flatMap((digest, k) => (digest === pinned.get(seed)[k] ? [] : [k]));
    assert.deepEqual(differing, [], 'frames that differ from the pinned ones');
    // A canvas handed to a worker gives the page's thread no context.
    assert.ok(await page.evaluate(() => document.getElementById('picture').getContext('2d') !== null),
              'the picture is drawn on the page\'s thread');
    await page.goto(page.url().replace(/\?.*/, `?seed=${seed}&frame=150`));
    await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
    seen = await page.evaluate(() => window.seen);
    assert.equal(seen.digests.at(-1), pinned.get(seed)[150]);
    assert.ok((await savePng(page)).equals(nativePng(seed, 150)), 'the saved PNG differs from the one --frames writes');
    await page.close();
    assert.deepEqual(errors, []);
  });
}

// Without the page's script or its module (dotsphere.js) nothing runs: the page names the part
// that is missing, and says why.
const withoutParts = [
  {name: 'opened from a folder', at: openedFromFolder, missing: ['dotsphere.js'],
   shows: "dotsphere: cannot load dotsphere.js: it is missing from the page's folder or cannot be read"},
  {name: 'served', at: servedWithout, missing: ['dotsphere.js'],
   shows: 'dotsphere: cannot load dotsphere.js: the server answered 404 Not Found'},
  {name: 'served', at: servedWithout, missing: ['dotsphere.js', 'worker.js'],
   shows: 'dotsphere: cannot load dotsphere.js: the server answered 404 Not Found'},
  {name: 'served', at: servedWithout, missing: ['page.js'],
   shows: 'dotsphere: cannot load page.js: it is missing or cannot be read'},
  {name: 'opened from a folder', at: openedFromFolder, missing: ['page.js'],
   shows: 'dotsphere: cannot load page.js: it is missing or cannot be read'},
];
for (const {name, at, missing, shows} of withoutParts) {
  test(`without ${missing.join(' and ')} (${name}), the page names the missing part and why`, {timeout: 60000}, async (t) => {
    const {page} = await open('?seed=0', await at(t, ...missing));
    const started = Date.now();
    await page.waitForFunction(() => document.getElementById('text').textContent !== '', null, {timeout: 30000, polling: 20});
    t.diagnostic(`shown after ${Date.now() - started} ms`);
    assert.deepEqual([await page.textContent('#text'), await page.textContent('#status')], [shows, 'not running']);
    await page.close();
  });
}
// A phone held upright: every button in reach of a thumb, and each doing what its key does.
test('at 390x844 with touch, the buttons do what the keys do and are large enough to tap', {timeout: 120000}, async () => {
  const seed = 0;
  const viewport = {width: 390, height: 844};
  const {page, errors} = await open(`?seed=${seed}&frame=10&rate=0.1`, `${origin}/`,
                                   {viewport, hasTouch: true, isMobile: true});
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  const tappable = () => page.evaluate(({width, height}) => [...document.querySelectorAll('#controls button')]
      .filter((button) => !button.hidden).flatMap((button) => {
        const box = button.getBoundingClientRect();
        const inside = box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height;
        return inside && box.width >= 44 && box.height >= 44 ? [] : [`${button.id} ${box.width}x${box.height}`];
      }), viewport);
  const buttonIds = await page.evaluate(() => [...document.querySelectorAll('#controls button')].map((b) => b.id));
  for (const id of ['quit', 'pause', 'step', 'slower', 'faster', 'startingRate', 'fullscreen', 'save', 'aspect',
                    'again', 'same'])
    assert.ok(buttonIds.includes(id), `no button for ${id}: ${buttonIds}`);
  assert.deepEqual(await tappable(), [], 'buttons out of reach or too small');

  await page.tap('#step');
  await page.waitForFunction(() => window.seen.frames.at(-1) === 11, null, {timeout: 60000, polling: 100});
  let seen = await page.evaluate(() => window.seen);
  assert.deepEqual(seen.frames, [10, 11], 'one step, one frame');
  assert.equal(seen.digests.at(-1), pinned.get(seed)[11]);

  const download = page.waitForEvent('download');
  await page.tap('#save');
  assert.equal((await download).suggestedFilename(), `dotsphere-${seed}-frame-011.png`);

  await page.tap('#aspect');
  await page.waitForFunction(() => new URL(location.href).searchParams.get('aspect') === 'square', null,
                             {timeout: 10000, polling: 50});

  await page.tap('#pause');
  await page.waitForFunction(() => window.seen.frames.at(-1) === 12, null, {timeout: 60000, polling: 100});
  for (const [id, title] of [['faster', 'dotsphere - 0.2 Hz'], ['faster', 'dotsphere - 0.4 Hz'],
                             ['slower', 'dotsphere - 0.2 Hz'], ['startingRate', 'dotsphere']]) {
    await page.tap(`#${id}`);
    await page.waitForFunction((expected) => document.title === expected, title, {timeout: 10000, polling: 50});
  }
  await page.tap('#pause');
  await page.waitForFunction(() => document.title === 'dotsphere - paused', null, {timeout: 10000, polling: 50});
  assert.equal(new URL(page.url()).searchParams.get('frame'), '12');

  await page.tap('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'screen', null, {timeout: 10000, polling: 50});
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => document.fullscreenElement === null, null, {timeout: 10000, polling: 50});

  await page.tap('#quit');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 10000, polling: 50});
  assert.equal(await page.textContent('#status'), `seed ${seed}, ended`);
  assert.deepEqual(await tappable(), [], 'buttons out of reach or too small once the run has ended');
  await page.tap('#same');
  await page.waitForFunction((wanted) => window.seen.frames.length > 2 && window.seen.frames.at(-1) === 0 &&
                                 document.getElementById('status').textContent.startsWith(`seed ${wanted}, frame 0`),
                             seed, {timeout: 60000, polling: 100});
  await page.tap('#quit');
  await page.waitForFunction(() => !document.getElementById('again').hidden, null, {timeout: 10000, polling: 50});
  const shownBefore = await page.evaluate(() => window.seen.frames.length);
  await page.tap('#again');
  await page.waitForFunction((count) => window.seen.frames.length > count, shownBefore, {timeout: 60000, polling: 100});
  seen = await page.evaluate(() => window.seen);
  await page.close();
  assert.equal(seen.frames.at(-1), 0, 'playing again starts from the first frame');
  assert.deepEqual(errors, []);
});

// Served from a copy of the page's folder that the test may change, and stop.
async function servedCopy(t) {
  const folder = pageWithout(t);
  const served = await servePage(folder);
  const stop = () => new Promise((resolve) => {
    served.server.close(resolve);
    served.server.closeAllConnections();
  });
  t.after(() => served.server.listening && stop());
  return {folder, at: `${served.origin}/`, stop};
}

// Opens the page there and waits until its service worker keeps its parts.
async function visitOnce(at) {
  const visit = await open('?seed=0&frame=0', at);
  await visit.page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  // The worker takes the page over once it keeps them all.
  await visit.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, {timeout: 30000, polling: 50});
  return visit;
}

test('after one visit, the page plays the pinned frames with its server gone', {timeout: 180000}, async (t) => {
  const seed = 42;
  const {at, stop} = await servedCopy(t);
  const {page, errors} = await visitOnce(at);
  await stop();
  await page.goto(`${at}?seed=${seed}&rate=0`);
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 170000, polling: 200});
  const seen = await page.evaluate(() => window.seen);
  await page.close();
  assert.deepEqual(seen.frames, Array.from({length: Frames}, (_, k) => k), 'every frame shown once, in order');
  const differing = seen.digests.flatMap((digest, k) => (digest === pinned.get(seed)[k] ? [] : [k]));
  assert.deepEqual(differing, [], 'frames that differ from the pinned ones');
  assert.deepEqual(errors, []);
});

test('while its server answers, the page is the one on the server, not the one a visit kept', {timeout: 120000}, async (t) => {
  const {folder, at} = await servedCopy(t);
  const {page, errors} = await visitOnce(at);
  // An update on the server: the page and its script change.
  const index = path.join(folder, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<head>', '<head><meta name="build" content="new">'));
  fs.appendFileSync(path.join(folder, 'page.js'), '\nwindow.newBuild = true;\n');
  await page.reload();
  const fresh = await page.evaluate(() => [document.querySelector('meta[name=build]')?.content, window.newBuild]);
  await page.close();
  assert.deepEqual(fresh, ['new', true]);
  assert.deepEqual(errors, []);
});

test('the page can be installed as an app: its manifest and icons satisfy the browser', {timeout: 120000}, async () => {
  const {page, errors} = await open('?seed=0&frame=0');
  await page.waitForFunction(() => window.seen.paused !== null, null, {timeout: 110000, polling: 100});
  const cdp = await page.context().newCDPSession(page);
  const manifest = await cdp.send('Page.getAppManifest');
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  await page.close();
  assert.deepEqual(manifest.errors, []);
  const {name, start_url: start, display} = JSON.parse(manifest.data);
  assert.deepEqual({name, start, display}, {name: 'dotsphere', start: './', display: 'standalone'});
  // Every context of these tests is a private one, from which the browser installs nothing.
  assert.deepEqual(installabilityErrors.filter(({errorId}) => errorId !== 'in-incognito'), []);
  assert.deepEqual(errors, []);
});

// Copy link puts the address on the clipboard: the seed, chosen or drawn from the clock, and the
// frame only while paused.
const links = [
  {name: 'held at a frame', query: '?seed=42&frame=150', ready: () => window.seen.paused !== null, frame: '150'},
  {name: 'playing', query: '?seed=7&rate=0.1', ready: () => window.seen.frames.length > 0, frame: null},
  {name: 'playing a seed from the clock', query: '?rate=0.1', ready: () => window.seen.frames.length > 0, frame: null},
];
for (const {name, query, ready, frame} of links) {
  test(`Copy link, ${name}, copies the address of what is on show`, {timeout: 120000}, async () => {
    const {page, errors} = await open(query, undefined, {viewport: {width: 960, height: 760},
                                                        permissions: ['clipboard-read', 'clipboard-write']});
    await page.waitForFunction(ready, null, {timeout: 110000, polling: 100});
    await page.click('#link');
    await page.waitForFunction(() => document.getElementById('notice').textContent === 'link copied', null,
                               {timeout: 10000, polling: 50});
    const copied = new URL(await page.evaluate(() => navigator.clipboard.readText()));
    const seed = /^seed (\d+)/.exec(await page.textContent('#status'))[1];
    await page.close();
    assert.equal(`${copied.origin}${copied.pathname}`, `${origin}/`);
    assert.deepEqual([copied.searchParams.get('seed'), copied.searchParams.get('frame')], [seed, frame]);
    assert.deepEqual(errors, []);
  });
}
