// The title screen on a phone: the bars above and below carry the backdrop on, the banner is
// 320 x 50 CSS pixels at the top, the Play button is red.
import assert from 'node:assert/strict';
import {PHONE, assertColour, assertNear, check, close, isBlack, red, yellow} from '../page.mjs';

check('title screen: the bars carry the backdrop on, the banner is 320 x 50 CSS pixels at the top', async (env) => {
  const p = await env.page();
  await p.open(env.base + '?seed=7');
  await p.tapToStart();
  await p.onScreen('room0');
  await p.until('the banner', async () => (await p.stats()).banner_shown);
  const t0 = {t: Date.now(), s: await p.stats()};
  await p.raw.waitForTimeout(3000);
  const t1 = {t: Date.now(), s: await p.stats()};
  env.figures.title_fps_ratio2 = +((t1.s.frames - t0.s.frames) * 1000 / (t1.t - t0.t)).toFixed(1);
  const s = await p.stats();
  // 320 x 50 points, whatever the pixel ratio: its smallest text (12 at 320 wide) is 12 CSS px.
  assert.equal(s.banner_w, 320 * s.pixel_ratio);
  assert.equal(s.banner_x, (s.pixel_w - s.banner_w) / 2);
  env.figures.banner_css_width = s.banner_w / s.pixel_ratio;
  env.figures.banner_small_text_css_px = 12 * env.figures.banner_css_width / 320;
  const img = await p.shot('title');
  const e = await p.designEdges();
  assert.ok(e.top > 80 && PHONE.height - e.bottom > 80, 'bars above and below');
  env.figures.bar_share_portrait = +(1 - (e.bottom - e.top) * (e.right - e.left) / (PHONE.width * PHONE.height)).toFixed(3);
  // Not black: the backdrop's top row drawn out upwards, its bottom row downwards.
  const inside = img.at(20, e.top + 1), insideBottom = img.at(PHONE.width / 2, e.bottom - 2);
  assert.ok(!isBlack(inside), `the backdrop's top edge is rgb(${inside})`);
  assertColour(img, 20, e.top / 2, close(inside), 'top bar left of the banner');
  assertColour(img, PHONE.width - 20, e.top / 2, close(img.at(PHONE.width - 20, e.top + 1)), 'top bar right of the banner');
  assertColour(img, PHONE.width / 2, (e.bottom + PHONE.height) / 2, close(insideBottom), 'bottom bar');
  // The banner: its yellow frame 160 CSS pixels either side of the middle, the bar beyond.
  assertNear(img, PHONE.width / 2 - 159, 25, 2, yellow, "the banner's left edge");
  assertNear(img, PHONE.width / 2 + 159, 25, 2, yellow, "the banner's right edge");
  assertNear(img, PHONE.width / 2, 1, 2, yellow, "the banner's top edge");
  assertColour(img, PHONE.width / 2 - 166, 25, close(img.at(PHONE.width / 2 - 166, e.top + 1)), 'left of the banner');
  // The Play button is red.
  const play = await p.centreOf('btn_play');
  const at = await p.toPage(play.x, play.y);
  assertNear(img, at.x - 40, at.y, 6, red, 'Play button');
});
