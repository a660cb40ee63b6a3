import {chromium} from 'playwright-core';
import {serve} from './serve.mjs';
const server = await serve(process.env.TRIFRET_WEB_DIR, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({executablePath: '/usr/bin/chromium', args: ['--no-sandbox']});
const context = await browser.newContext({viewport: {width: 390, height: 844}, deviceScaleFactor: 3, hasTouch: true, isMobile: true});
const page = await context.newPage();
const until = async (f, ms = 20000) => { const end = Date.now() + ms; while (Date.now() < end) { try { if (await f()) return true; } catch (e) {} await page.waitForTimeout(50); } return false; };
const stats = async () => JSON.parse(await page.evaluate(() => UTF8ToString(Module._tf_web_stats())));
const rep = async () => JSON.parse(await page.evaluate(() => UTF8ToString(Module._tf_web_report())));
await context.addInitScript(() => {
  window.longTasks = [];
  new PerformanceObserver((l) => { for (const e of l.getEntries()) window.longTasks.push([Math.round(e.startTime), Math.round(e.duration)]); }).observe({type: 'longtask', buffered: true});
  const raf = window.requestAnimationFrame;
  window.rafGaps = [];
  let last = 0;
  window.requestAnimationFrame = function (f) { return raf.call(window, function (t) { const t0 = performance.now(); if (last && t - last > 40) window.rafGaps.push([Math.round(t), Math.round(t - last)]); last = t; const r = f(t); const d = performance.now() - t0; if (d > 20) window.rafGaps.push(['cb', Math.round(t), Math.round(d)]); return r; }); };
});
await page.goto(base + '?seed=7&song=12&pixel_ratio=' + (process.env.RATIO || 1));
await until(() => page.evaluate(() => trifretPage.state().ready));
await page.touchscreen.tap(195, 422);
await until(() => page.evaluate(() => Module.tfAudio.path === 'worklet'));
await page.evaluate(() => {
  const a = Module.tfAudio, node = a.node, orig = node.port.onmessage, feed = a.feed;
  window.audioLog = [];
  let last = 0;
  node.port.onmessage = function (e) { const t = performance.now(); if (last && t - last > 12) audioLog.push(['gap', Math.round(t), Math.round(t - last), e.data.underruns]); last = t; orig(e); };
  a.feed = function () { const t = performance.now(); feed(); const d = performance.now() - t; if (d > 4) audioLog.push(['feed', Math.round(t), +d.toFixed(1)]); };
});
let prev = await stats();
const tA = Date.now();
while (Date.now() - tA < 4000) {
  const s = await stats();
  if (s.frames !== prev.frames || s.underruns !== prev.underruns) console.log('t', Date.now() - tA, 'frames', s.frames, 'busy+', (s.busy_ms - prev.busy_ms).toFixed(1), 'under', s.underruns, 'q', s.audio_queued, 'wait', s.waiting);
  prev = s;
  await page.waitForTimeout(2);
}
console.log('audio', JSON.stringify(await page.evaluate(() => window.audioLog)));
console.log('long', JSON.stringify(await page.evaluate(() => window.longTasks)));
console.log('raf', JSON.stringify(await page.evaluate(() => window.rafGaps)));
console.log('now', await page.evaluate(() => Math.round(performance.now())));
const t0 = Date.now();
let last = (await stats()).underruns;
while (Date.now() - t0 < 30000) {
  if (process.env.POLL) await rep();
  else await page.waitForTimeout(15);
  const s = await stats();
  if (s.underruns !== last) { console.log(((Date.now() - t0) / 1000).toFixed(2), 'underruns', s.underruns, 'queued', s.audio_queued, 'frames', s.frames); last = s.underruns; }
}
const s = await stats();
console.log('end', s.underruns, 'ms/frame', (s.busy_ms / s.frames).toFixed(2), 'fps', s.frames / 30);
await browser.close(); server.close();
