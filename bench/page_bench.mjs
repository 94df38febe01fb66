// The page's speed beside the native program of its back end: 400 unpaced frames in headless
// Chromium (from the worker's start to the last frame on the canvas) against the whole native
// run, and paced playbacks at 1280x720, counting the frames that came too late for their time
// and the processor time the renderer took (from /proc), each the median of a few runs taken in
// turn; and what the page weighs as a server sends it, gzipped.
//   node page_bench.mjs PAGE_FOLDER NODE_MODULES NATIVE_PROGRAM [RUNS]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';

const [folder, modules, native, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 3);
const {chromium} = createRequire(path.join(path.resolve(modules), '/'))('playwright-core');
const Seed = 271828;
const Frames = 400;
const OriginalRate = 25175000 / (800 * 449);

function findChromium() {
  if (process.env.DOTSPHERE_CHROMIUM) return process.env.DOTSPHERE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter))
    for (const name of ['chromium', 'chromium-browser'])
      if (fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  throw new Error('no chromium on PATH: install it, or name it with DOTSPHERE_CHROMIUM');
}

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://x').pathname.replace(/\/$/, '/index.html');
  const file = path.join(path.resolve(folder), path.normalize(name));
  if (!fs.existsSync(file) || !fs.statSync(file).isFile()) return response.writeHead(404).end();
  response.writeHead(200, {'Content-Type': types[path.extname(file)] ?? 'application/octet-stream'});
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({executablePath: findChromium()});

// The processor time so far of each renderer process that Chromium, started by this one, runs,
// and of its worker threads (the animation's and the screen's).
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());
function cpuSeconds(statFile) {
  const stat = fs.readFileSync(statFile, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return {parent: Number(fields[1]), seconds: (Number(fields[11]) + Number(fields[12])) / ticksPerSecond,
    name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))};
}
function rendererTimes() {
  const parents = new Map();
  const renderers = new Map();
  for (const pid of fs.readdirSync('/proc').filter((entry) => /^[0-9]+$/.test(entry))) {
    try {
      const own = cpuSeconds(`/proc/${pid}/stat`);
      parents.set(Number(pid), own.parent);
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      let worker = 0;
      for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
        const thread = cpuSeconds(`/proc/${pid}/task/${task}/stat`);
        if (thread.name === 'DedicatedWorker') worker += thread.seconds;
      }
      renderers.set(Number(pid), {total: own.seconds, worker});
    } catch {
      // ended meanwhile
    }
  }
  const ours = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0)
      if (p === process.pid) return true;
    return false;
  };
  return new Map([...renderers].filter(([pid]) => ours(pid)));
}
// The page's renderer: of those, the one that worked most between the two readings.
function pageRenderer(before, after) {
  let most = {total: 0, worker: 0};
  for (const [pid, times] of after) {
    const earlier = before.get(pid) ?? {total: 0, worker: 0};
    const spent = {total: times.total - earlier.total, worker: times.worker - earlier.worker};
    if (spent.total > most.total) most = spent;
  }
  return most;
}

async function playback(query, viewport = {width: 1280, height: 720}) {
  const page = await browser.newPage({viewport});
  const rendererBefore = rendererTimes();
  await page.addInitScript(() => {
    window.ending = null;
    document.addEventListener('dotsphere:end', (event) => {
      window.ending = {time: performance.now(), late: event.detail.late};
    });
  });
  await page.goto(`${origin}/${query}`);
  await page.waitForFunction(() => window.ending !== null, null, {timeout: 300000, polling: 50});
  const result = await page.evaluate(() => ({
    seconds: (window.ending.time - window.dotsphere.started) / 1000,
    late: window.ending.late,
    shown: window.dotsphere.shown,
  }));
  result.renderer = pageRenderer(rendererBefore, rendererTimes());
  await page.close();
  return result;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const pageTimes = [];
const nativeTimes = [];
const playbacks = [];
for (let i = 0; i < runs; ++i) {
  pageTimes.push((await playback(`?seed=${Seed}&rate=0`)).seconds);
  const start = performance.now();
  execFileSync(native, ['--display', 'none', '--rate', '0', '--seed', String(Seed)]);
  nativeTimes.push((performance.now() - start) / 1000);
  playbacks.push(await playback(`?seed=${Seed}`));
}
// The playback whose renderer took the median time, and the most frames late of any.
const paced = playbacks.slice().sort((a, b) => a.renderer.total - b.renderer.total)[Math.floor(runs / 2)];
paced.late = Math.max(...playbacks.map((run) => run.late));
await browser.close();
server.close();

const pageTime = median(pageTimes);
const nativeTime = median(nativeTimes);
const ratio = pageTime / nativeTime;
console.log(`page: 400 unpaced frames in headless Chromium in ${pageTime.toFixed(2)} s, the native program in ` +
            `${nativeTime.toFixed(2)} s (medians of ${runs}): ${ratio.toFixed(2)} times (target: at most 2) ` +
            `${ratio <= 2 ? 'met' : 'MISSED'}`);
console.log(`page: paced playback in ${paced.seconds.toFixed(2)} s (400 frames at 70.086 Hz: ` +
            `${(Frames / OriginalRate).toFixed(2)} s), ${paced.shown} frames on the display's refreshes, ` +
            `${paced.late} late at most in ${runs} (target: none) ${paced.late === 0 ? 'met' : 'MISSED'}`);
console.log(`page: the paced playback at 1280x720 took ${paced.renderer.total.toFixed(2)} s of its renderer's ` +
            `processor time (median of ${runs}), ${paced.renderer.worker.toFixed(2)} s of it the workers' (target: ` +
            `at most 1.5 s) ${paced.renderer.total <= 1.5 ? 'met' : 'MISSED'}`);

// The whole page as a server sends it: its HTML (the licence notices' too), scripts and module.
const shipped = fs.readdirSync(folder).filter((name) => /\.(html|js|wasm)$/.test(name)).sort();
const gzipped = shipped.reduce(
    (sum, name) => sum + zlib.gzipSync(fs.readFileSync(path.join(folder, name)), {level: 9}).length, 0);
console.log(`page: ${shipped.join(', ')} ${(gzipped / 1000).toFixed(1)} KB gzipped (target: at most 150) ` +
            `${gzipped <= 150000 ? 'met' : 'MISSED'}`);
