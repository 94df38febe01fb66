// The page in headless Chromium: every frame read back from its canvas is the pinned one, paced
// playback keeps the original refresh rate, a link to one frame shows that frame, the PNG the
// page saves is the file --frames writes, and the keys step, change the rate and end the run.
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

// Installed in the page before its own script: after every frame it shows, the hidden 320x200
// canvas is read back, turned into palette indices (the ones the animation draws with, 0 and 17
// to 31, where colours repeat) and hashed with FNV-1a, 64 bits.
function watchFrames(colours) {
  const index = new Map();
  for (const i of [0, ...Array.from({length: 15}, (_, k) => 17 + k), ...colours.keys()]) {
    const [r, g, b] = colours[i];
    const key = (r << 16) | (g << 8) | b;
    if (!index.has(key)) index.set(key, i);
  }
  window.seen = {digests: [], frames: [], times: [], end: null, paused: null, errors: [], addresses: []};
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
  });
  document.addEventListener('dotsphere:paused', (event) => {
    window.seen.paused = event.detail;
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

// Opens the page at `query`; the console's errors and the page's own are collected.
async function open(query) {
  const page = await chromium.browser.newPage({viewport: {width: 960, height: 760}, acceptDownloads: true});
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(watchFrames, colours);
  await page.goto(`${origin}/${query}`);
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
// is drawn, then played, frames 1 to 399 must take 399 refreshes of the original display.
test('paced frames take their refreshes of the original display, whatever the refresh of this one', {timeout: 120000}, async (t) => {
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

  const download = page.waitForEvent('download');
  await page.keyboard.press('s');
  const saved = fs.readFileSync(await (await download).path());
  await page.close();

  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dotsphere-page-'));
  try {
    execFileSync(process.env.DOTSPHERE_NATIVE_PROGRAM, ['--display', 'none', '--rate', '0', '--seed', String(seed), '--frames', folder]);
    const written = fs.readFileSync(path.join(folder, `frame-${String(frame).padStart(3, '0')}.png`));
    assert.ok(saved.equals(written), `the saved PNG (${saved.length} bytes) differs from --frames' (${written.length} bytes)`);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
  assert.deepEqual(errors, []);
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

  // Going on shows the next frame at once, then holds it for ten seconds; the rate keys keep
  // that frame's start.
  await page.keyboard.press(' ');
  await page.waitForFunction(() => window.seen.frames.at(-1) === 12, null, {timeout: 60000, polling: 100});

  // Frames 11 and 12 were drawn only where they changed; drawn whole again (the aspect switched
  // there and back), the picture is the same to the last pixel.
  const pictureNow = () => page.evaluate(() => {
    const picture = document.getElementById('picture');
    return Array.from(picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data).join();
  });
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

  await page.keyboard.press('q');
  await page.waitForFunction(() => window.seen.end !== null, null, {timeout: 10000, polling: 50});
  const ending = await page.evaluate(() => {
    const picture = document.getElementById('picture');
    const pixels = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height).data;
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
