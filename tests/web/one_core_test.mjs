// The page on one processor core shared with a busy loop that the system schedules apart from it
// (a session of its own, as a program started elsewhere): paced playback at the original rate
// has no frame late, by the page's own count. ctest runs it alone, so that no other test takes
// that core too.
//   DOTSPHERE_PAGE, DOTSPHERE_NODE_MODULES, DOTSPHERE_CHROMIUM  as for page_test.mjs
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';

import {findChromium, launchChromium, servePage} from './browser.mjs';

// The last core this process may run on.
function lastCore() {
  const allowed = /^Cpus_allowed_list:\s*(\S+)$/m.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1];
  return Number(allowed.split(',').at(-1).split('-').at(-1));
}

const quoted = (text) => `'${text.replaceAll("'", "'\\''")}'`;

test('on one core shared with a busy loop, no paced frame is late', {timeout: 120000}, async (t) => {
  const core = String(lastCore());
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dotsphere-one-core-'));
  const pinned = path.join(folder, 'chromium');
  fs.writeFileSync(pinned, `#!/bin/sh\nexec taskset -c ${core} ${quoted(findChromium())} "$@"\n`, {mode: 0o700});
  // It ends by itself once this process has gone, however that ends.
  const loop = spawn('taskset', ['-c', core, process.execPath, '-e',
    `for (let i = 0; ; ++i) if ((i & 0xFFFFF) === 0 && process.ppid !== ${process.pid}) process.exit();`],
  {detached: true, stdio: 'ignore'});
  await new Promise((resolve, reject) => loop.once('spawn', resolve).once('error', reject));
  const {server, origin} = await servePage(path.resolve(process.env.DOTSPHERE_PAGE));
  let chromium;
  try {
    chromium = await launchChromium(pinned);
    const page = await chromium.browser.newPage({viewport: {width: 1280, height: 720}});
    await page.addInitScript(() => {
      window.ending = null;
      document.addEventListener('dotsphere:end', (event) => {
        window.ending = {late: event.detail.late, shown: window.dotsphere.shown, drawn: window.dotsphere.drawn};
      });
    });
    await page.goto(`${origin}/?seed=42`);
    await page.waitForFunction(() => window.ending !== null, null, {timeout: 110000, polling: 100});
    const ending = await page.evaluate(() => window.ending);
    t.diagnostic(`core ${core}: ${ending.shown} frames shown on the screen's refreshes, ${ending.late} late`);
    assert.equal(ending.drawn, 400);
    assert.equal(ending.late, 0, 'frames late');
  } finally {
    await chromium?.close();
    server.close();
    loop.kill();
    fs.rmSync(folder, {recursive: true, force: true});
  }
});
