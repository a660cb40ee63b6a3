// How the browser's audio clock runs against the page's clock over a whole song, and whether the
// music stays on the frame clock: the longest song played in Debian's headless chromium, the
// context's output timestamp and the mixer's place in the backing track sampled every few
// seconds. Not part of the test run (it takes as long as the song):
//
//   node drift.mjs [SONG]        (TRIFRET_WEB_DIR: the built page, default build-web/web)
import {execFileSync} from 'node:child_process';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';
import {serve} from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.TRIFRET_WEB_DIR || join(here, '../../../build-web/web'));
const song = Number(process.argv[2] || 7);
const chromiumPath = process.env.CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], {encoding: 'utf8'}).trim();

const server = await serve(webDir, 0);
const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await chromium.launch({executablePath: chromiumPath, args});
try {
  const page = await (await browser.newContext({viewport: {width: 390, height: 844}, hasTouch: true})).newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?seed=1&song=${song}`);
  await page.waitForFunction(() => window.trifretPage && trifretPage.state().ready, null, {timeout: 60000});
  await page.touchscreen.tap(195, 422);
  await page.waitForFunction(() => trifretPage.state().started, null, {timeout: 10000});
  const stats = () => page.evaluate(() => JSON.parse(UTF8ToString(Module._tf_web_stats())));
  const samples = [];
  for (;;) {
    const s = await stats();
    const r = JSON.parse(await page.evaluate(() => UTF8ToString(Module._tf_web_report())));
    if (r.screen !== 'room3' && samples.length) break;
    if (s.backing_played_s > 0) {
      const o = await page.evaluate((n) => {
        const ts = Module.tfAudio.ctx.getOutputTimestamp();
        return {ctx: ts.contextTime, perf: ts.performanceTime, heard: Module.tfAudio.heardAt(n)};
      }, s.audio_frames + s.output_delay);
      // The music: how far the backing track is, heard when, against the frame clock's say.
      samples.push({...o, off: o.heard - s.backing_played_s * 1000 - s.chart_origin_ms});
    }
    await page.waitForTimeout(3000);
  }
  const a = samples[0], b = samples[samples.length - 1];
  const span = (b.perf - a.perf) / 1000;
  const ppm = ((b.ctx - a.ctx) * 1000 - (b.perf - a.perf)) / (b.perf - a.perf) * 1e6;
  const offs = samples.map((x) => x.off).sort((x, y) => x - y);
  console.log(`song ${song}: ${samples.length} samples over ${span.toFixed(1)} s; the audio clock ` +
              `ran ${ppm.toFixed(1)} ppm against the page's (${(ppm * span / 1000).toFixed(2)} ms ` +
              `over the song); the music against the frame clock: median ${offs[offs.length >> 1].toFixed(2)} ms, ` +
              `${offs[0].toFixed(2)} .. ${offs[offs.length - 1].toFixed(2)} ms`);
} finally {
  await browser.close();
  server.close();
}
