// Smooth motion in the browser: song 6's densest ten seconds played in Debian's headless chromium
// at its display's rate, every display callback's picture taken from the page (the moment each
// picture shows, and which callback drew it). Seen by the display: how far a disc steps from one
// refresh to the next against its speed (600 units a second) times the refresh's length, how many
// refreshes show no new picture, the callbacks' intervals, and how long a press waits for the
// picture of the frame that takes it. Not part of the test run (it plays 100 s of the song):
//
//   node smooth.mjs [DISPLAY_HZ]     (DISPLAY_HZ 0: one picture a game frame, to compare)
//                                    (TRIFRET_WEB_DIR: the built page, default build-web/web)
import {execFileSync} from 'node:child_process';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';
import {serve} from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.TRIFRET_WEB_DIR || join(here, '../../../build-web/web'));
const hz = process.argv[2];
const chromiumPath = process.env.CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {encoding: 'utf8'}).trim();
// Song 6's densest passage (the frame with the most notes and fret bars in view), and ten seconds
// around it, in frames of 1/30 s.
const DENSEST = Number(process.env.TRIFRET_DENSEST || 2828), HALF = 150;
const SPEED = 600;  // units a second

const server = await serve(webDir, 0);
const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await chromium.launch({executablePath: chromiumPath, args});
const q = (v, p) => v.slice().sort((a, b) => a - b)[Math.min(v.length - 1, Math.floor(p * v.length))];
try {
  const page = await (await browser.newContext({viewport: {width: 390, height: 844}, hasTouch: true})).newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?seed=1&song=6` +
                  (hz !== undefined ? `&display_hz=${hz}` : ''));
  await page.waitForFunction(() => window.trifretPage && trifretPage.state().ready, null, {timeout: 60000});
  await page.touchscreen.tap(195, 422);
  await page.waitForFunction(() => trifretPage.state().started, null, {timeout: 10000});
  const frames = () => page.evaluate(() => JSON.parse(UTF8ToString(Module._tf_web_stats())).frames);
  while (await frames() < DENSEST - HALF) await page.waitForTimeout(500);
  // Every display callback's time from here on, and the pictures drawn meanwhile.
  await page.evaluate(() => {
    UTF8ToString(Module._tf_web_shown());
    window.smoothCallbacks = [];
    const tick = (t) => { window.smoothCallbacks.push(t); requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });
  await page.waitForTimeout(2 * HALF * 1000 / 30);
  const [callbacks, shown] = await page.evaluate(() =>
    [window.smoothCallbacks.slice(), JSON.parse(UTF8ToString(Module._tf_web_shown()))]);
  const drawnAt = new Map(shown.map(([at, cb, frame]) => [cb, {at, frame}]));
  const steps = [], intervals = [];
  let last = null, repeats = 0, dropped = 0;
  for (let k = 0; k < callbacks.length; ++k) {
    const picture = drawnAt.get(callbacks[k]);
    const at = picture ? picture.at : last;
    if (k > 0) {
      const interval = callbacks[k] - callbacks[k - 1];
      intervals.push(interval);
      if (at !== null && last !== null) {
        steps.push({step: SPEED * (at - last) / 1000, want: SPEED * interval / 1000});
        repeats += at === last;
      }
    }
    last = at;
  }
  const median = q(intervals, 0.5);
  dropped = intervals.filter((i) => i > 1.5 * median).length;
  const off = steps.map((s) => Math.abs(s.step - s.want));
  const frameCallbacks = shown.filter(([, , frame]) => frame).map(([, cb]) => cb);
  const waits = [];
  for (let p = callbacks[0]; p < callbacks[callbacks.length - 1]; p += 0.997) {
    const next = frameCallbacks.find((cb) => cb >= p);
    if (next === undefined) break;
    waits.push(next - p);
  }
  console.log(`display_hz=${hz ?? 'display'}: ${callbacks.length} display callbacks over ` +
              `${((callbacks[callbacks.length - 1] - callbacks[0]) / 1000).toFixed(1)} s, ` +
              `${shown.length} pictures; callback interval median ${median.toFixed(2)} ms, ` +
              `p99 ${q(intervals, 0.99).toFixed(2)} ms, ${dropped} over 1.5 intervals; ` +
              `disc step per refresh ${Math.min(...steps.map((s) => s.step)).toFixed(2)} .. ` +
              `${Math.max(...steps.map((s) => s.step)).toFixed(2)} units against ${(SPEED * median / 1000).toFixed(2)}, ` +
              `off by ${q(off, 0.99).toFixed(2)} units (p99), ${Math.max(...off).toFixed(2)} at most; ` +
              `${repeats} refreshes with no new picture; press to its frame's callback ` +
              `${q(waits, 0.5).toFixed(1)} ms median, ${q(waits, 0.99).toFixed(1)} ms p99`);
} finally {
  await browser.close();
  server.close();
}
