// Readable and touchable on a small phone (360 x 640 CSS pixels): on every screen but the song
// pages (whose layout is their own), no text under 12 CSS pixels and no control under 44 x 44,
// whether the game draws it or the page does; screenshots of each screen at that size.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';

const SMALL = {width: 360, height: 640};
const MIN_TEXT = 12, MIN_CONTROL = 44;

// What the screen shows, in CSS pixels: the game's texts and touch targets, then the page's.
async function measure(p) {
  const layout = JSON.parse(await p.raw.evaluate(() => UTF8ToString(Module._tf_web_layout())));
  const s = await p.stats();
  const css = SMALL.width / s.pixel_w;            // CSS pixels per canvas pixel
  const unit = s.view_w / 480 * css;              // CSS pixels per design unit
  const found = [];
  for (const t of layout.texts) {
    const px = t.em * (t.overlay ? css : unit);
    if (px < MIN_TEXT - 0.01) found.push(`text "${t.text}" ${px.toFixed(1)} px`);
  }
  for (const c of layout.controls) {
    const w = (c.x2 - c.x1) * unit, h = (c.y2 - c.y1) * unit;
    if (w < MIN_CONTROL - 0.01 || h < MIN_CONTROL - 0.01) found.push(`${c.type} ${w.toFixed(0)} x ${h.toFixed(0)} px`);
  }
  const page = await p.raw.evaluate(([minText, minControl]) => {
    const out = [];
    for (const el of document.querySelectorAll('body *')) {
      const st = getComputedStyle(el), r = el.getBoundingClientRect();
      if (st.display === 'none' || st.visibility === 'hidden' || r.width === 0 || r.height === 0) continue;
      let hidden = false;
      for (let a = el; a; a = a.parentElement) if (getComputedStyle(a).display === 'none') hidden = true;
      if (hidden) continue;
      const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
      if (own && parseFloat(st.fontSize) < minText) out.push(`page text "${el.textContent.trim().slice(0, 30)}" ${st.fontSize}`);
      if (/^(BUTTON|A)$/.test(el.tagName) && (r.width < minControl || r.height < minControl)) {
        out.push(`page ${el.tagName.toLowerCase()} "${el.textContent.trim()}" ${r.width.toFixed(0)} x ${r.height.toFixed(0)} px`);
      }
    }
    return out;
  }, [MIN_TEXT, MIN_CONTROL]);
  return {screen: layout.screen, problems: found.concat(page), texts: layout.texts.length, controls: layout.controls.length};
}

check('on a 360 x 640 phone: no text under 12 CSS px, no control under 44 x 44, but on the song pages', async (env) => {
  const c = await env.phoneContext({viewport: SMALL, deviceScaleFactor: 2});
  const p = await env.page(c);
  const problems = [];
  const seen = {};
  const look = async (name) => {
    const m = await measure(p);
    seen[name] = {texts: m.texts, controls: m.controls};
    problems.push(...m.problems.map((x) => `${name}: ${x}`));
    await p.shot(`small-${name}`);
  };
  await p.open(env.base + '?seed=3');
  await look('tap-to-start');
  await p.raw.touchscreen.tap(SMALL.width / 2, SMALL.height / 2);
  await p.until('the game to start', async () => (await p.state()).started, 10000);
  await p.onScreen('room0');
  await p.until('the banner', async () => (await p.stats()).banner_shown);
  await look('title');
  await p.tapEntity('btn_calibrar');
  await p.until('the calibration screen', async () => (await p.report()).screen !== 'room0');
  await p.raw.waitForTimeout(500);
  await look('calibration');
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0');
  // The tutorial: its halt, a pause, then to its end and the results.
  await p.tapEntity('btn_play');
  await p.onScreen('room3', 30000);
  await p.until('the halt', async () => (await p.report()).globals.pause === 1, 30000);
  await look('tutorial-halt');
  await p.tapEntity('Cilindro');
  await p.raw.keyboard.press('p');
  await p.until('the pause', async () => (await p.report()).entities.find((e) => e.type === 'Pausa').fields.estado === 1);
  await look('paused');
  await p.raw.keyboard.press('p');
  await p.onScreen('RoomResumen', 120000);
  await p.raw.waitForTimeout(500);
  await look('results');
  // The interstitial a second after the bar, then gone after three seconds.
  await p.until('the interstitial', async () => (await p.stats()).interstitial_showing, 10000);
  await look('results-interstitial');
  await p.until('the interstitial to close', async () => !(await p.stats()).interstitial_showing, 10000);
  await p.tapEntity('Cerrar');
  await p.until('the thanks page', () => p.raw.locator('#thanks').isVisible());
  await look('thanks');
  await p.close();
  // A song whose recording cannot be had: the wait's message and its two buttons.
  env.server.faults['/sounds/slot26.'] = 'refuse';
  const q = await env.page(c);
  await q.open(env.base + '?seed=2&song=12');
  await q.raw.evaluate(() => caches.delete('trifret-sounds'));
  await q.raw.touchscreen.tap(SMALL.width / 2, SMALL.height / 2);
  await q.until('the failure', () => q.raw.locator('#wait-failed').isVisible(), 30000);
  await q.raw.waitForTimeout(600);  // the wait shows after a quarter of a second
  const m = await measure(q);
  problems.push(...m.problems.map((x) => `wait-failed: ${x}`));
  await q.shot('small-wait-failed');
  env.figures.screens = seen;
  assert.deepEqual(problems, []);
}, {timeout: 240000});
