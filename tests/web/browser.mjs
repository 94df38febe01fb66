// What the page's tests share: the page served on the loopback address as any static server
// gives it, and Debian's Chromium started through playwright-core with folders of its own.
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(path.join(path.resolve(process.env.DOTSPHERE_NODE_MODULES), '/'));
const {chromium} = require('playwright-core');

export function findChromium() {
  if (process.env.DOTSPHERE_CHROMIUM) return process.env.DOTSPHERE_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH: install it, or name it with DOTSPHERE_CHROMIUM');
}

// Serves `folder`; resolves to the server and its origin.
export async function servePage(folder) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.txt': 'text/plain', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json'};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/\/$/, '/index.html');
    const file = path.join(folder, path.normalize(name));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] ?? 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}

// Chromium (`executablePath`, or the one found) with a home and XDG folders of its own, so that
// nothing the machine's user has set reaches it; `close` ends it and removes them.
export async function launchChromium(executablePath = findChromium()) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'dotsphere-browser-'));
  const folders = {HOME: home, XDG_CONFIG_HOME: 'config', XDG_CACHE_HOME: 'cache', XDG_DATA_HOME: 'data',
    XDG_RUNTIME_DIR: 'runtime'};
  const env = {PATH: process.env.PATH};
  for (const [name, folder] of Object.entries(folders)) {
    env[name] = name === 'HOME' ? home : path.join(home, folder);
    fs.mkdirSync(env[name], {recursive: true, mode: 0o700});
  }
  try {
    const browser = await chromium.launch({executablePath, env});
    return {browser, close: async () => {
      await browser.close();
      fs.rmSync(home, {recursive: true, force: true});
    }};
  } catch (error) {
    fs.rmSync(home, {recursive: true, force: true});
    throw error;
  }
}
