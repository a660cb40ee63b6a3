// A phone with a notch: the game's picture and the banner keep to the safe area.
import assert from 'node:assert/strict';
import {PHONE, assertColour, assertNear, check, close, yellow} from '../page.mjs';

check("a notch: the game's picture and the banner keep to the safe area, the bars fill the rest", async (env) => {
  const p = await env.page();
  const cdp = await env.context.newCDPSession(p.raw);
  await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: {top: 47, bottom: 34, left: 0, right: 0}});
  await p.open(env.base + '?seed=11');
  await p.tapToStart();
  await p.onScreen('room0', 10000);
  await p.until('the banner', async () => (await p.stats()).banner_shown, 10000);
  const s = await p.stats();
  const e = await p.designEdges();
  assert.ok(e.top >= 47 - 0.5 && PHONE.height - e.bottom >= 34 - 0.5, JSON.stringify(e));
  // The screen is as wide as before (the height was not what limited it), centred in the safe part.
  assert.equal(s.view_w, PHONE.width * s.pixel_ratio);
  assert.ok(Math.abs((e.top - 47) - (PHONE.height - 34 - e.bottom)) <= 1, JSON.stringify(e));
  const img = await p.shot('notch');
  // The banner hangs from the safe area's top edge, not under the notch.
  assertNear(img, PHONE.width / 2, 48, 2, yellow, "the banner's top edge below the notch");
  assertColour(img, PHONE.width / 2, 20, (c) => !yellow(c), 'nothing of the banner under the notch');
  assertColour(img, PHONE.width / 2, 20, close(img.at(PHONE.width / 2, e.top + 1), 40), 'the bar under the notch');
  // Taps still land where they are aimed.
  await p.tapEntity('btn_play');
  await p.until('song select or the tutorial', async () => ['room1', 'room3'].includes((await p.report()).screen), 10000);
  await cdp.detach();
});
