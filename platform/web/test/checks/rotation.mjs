// The phone turned sideways on the title screen, and back.
import assert from 'node:assert/strict';
import {PHONE, assertColour, assertNear, check, close, isBlack} from '../page.mjs';

check('rotation: the screen stays whole, the bars move to the sides, a hint says to turn back', async (env) => {
  const p = await env.page();
  const page = p.raw;
  await p.open(env.base + '?seed=7');
  await p.tapToStart();
  await p.onScreen('room0');
  await p.until('the banner', async () => (await p.stats()).banner_shown);
  assert.equal(await page.locator('#turn').isVisible(), false);
  await page.setViewportSize({width: PHONE.height, height: PHONE.width});
  await p.until('the landscape canvas', async () => (await p.stats()).pixel_w === PHONE.height * 2);
  await p.until('the banner to re-centre',
                async () => { const s = await p.stats(); return s.banner_x === (s.pixel_w - s.banner_w) / 2; });
  assert.equal(await page.locator('#turn').isVisible(), true);
  assert.match(await page.locator('#turn').textContent(), /Turn your phone/);
  const img = await p.shot('title-landscape');
  const e = await p.designEdges();
  assert.ok(e.left > 250 && e.right < PHONE.height - 250, 'side bars');
  // The side bars carry the backdrop's side columns on.
  const y = PHONE.width * 0.7;
  assertColour(img, e.left / 2, y, close(img.at(e.left + 1, y)), 'left bar');
  assertColour(img, (e.right + PHONE.height) / 2, y, close(img.at(e.right - 2, y)), 'right bar');
  assert.ok(!isBlack(img.at(e.left / 2, y)), 'left bar not black');
  assertNear(img, PHONE.height / 2, 12, 4, (c) => !isBlack(c), 'banner at the top centre');
  // The hint lies over the middle of the game; touches go through it to the game.
  const hint = await page.locator('#turn').boundingBox();
  assert.ok(hint.x < PHONE.height / 2 && hint.x + hint.width > PHONE.height / 2, 'hint in the middle');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('turn')).pointerEvents), 'none');
  await page.setViewportSize(PHONE);
  await p.until('the portrait canvas', async () => (await p.stats()).pixel_w === PHONE.width * 2);
  assert.equal(await page.locator('#turn').isVisible(), false);
});
