// A first visit's tutorial: Play runs it to its halt, the red button lets it go on, the phone's
// back button leaves the play and the tutorial is recorded, and after a reload Play opens song
// select.
import assert from 'node:assert/strict';
import {PHONE, assertColour, assertNear, check, saturated} from '../page.mjs';

check('the tutorial: its halt, the back button, recorded for the next visit', async (env) => {
  const p = await env.page();
  await p.open(env.base + '?seed=7');
  await p.tapToStart();
  await p.onScreen('room0');

  // Play runs the tutorial to its halt; the red button lets it go on.
  await p.tapEntity('btn_play');
  await p.onScreen('room3');
  assert.equal((await p.report()).globals.Cancion, 100);
  const t0 = {t: Date.now(), s: await p.stats()};
  await p.raw.waitForTimeout(2000);
  const t1 = {t: Date.now(), s: await p.stats()};
  env.figures.play_fps_ratio2 = +((t1.s.frames - t0.s.frames) * 1000 / (t1.t - t0.t)).toFixed(1);
  await p.until('the tutorial halt', async () => (await p.report()).globals.pause === 1, 30000);
  const img = await p.shot('tutorial-halt');
  // The bars show the play screen's background hue, as the picture's own background does.
  const e = await p.designEdges();
  assertColour(img, 10, e.top / 2, saturated, 'top bar in the background hue');
  assertColour(img, 10, (e.bottom + PHONE.height) / 2, saturated, 'bottom bar in the background hue');
  // The lane-1 button at the near end of the neck shows red.
  const red = await p.toPage(96, 720);
  assertNear(img, red.x, red.y, 10, ([r, g, b]) => r > 150 && g < 90 && b < 90, 'red lane button');
  await p.tapEntity('Cilindro');
  await p.until('the tutorial to go on',
                async () => { const g = (await p.report()).globals; return g.pause === 0 && g.ContadorAciertos === 1; });

  // The phone's back button pauses the play first; a second one leaves it, and the tutorial is
  // recorded.
  await p.raw.goBack();
  await p.until('the pause', async () => (await p.report()).entities.find((e) => e.type === 'Pausa').fields.estado === 1);
  assert.equal((await p.report()).screen, 'room3');
  await p.raw.goBack();
  await p.onScreen('room0');
  // The progress file reached the browser's storage.
  await p.until('the storage to be written', () =>
    p.raw.evaluate(() => Module.tfStorage.synced > 0 && !Module.tfStorage.busy && !Module.tfStorage.again));
  const progress = (await p.report()).progress;
  assert.equal(progress['tutorial/hecho'], 1, JSON.stringify(progress));

  // After a reload, Play opens song select (the page drawn at pixel ratio 1 from here on).
  env.figures.reload_ms = await p.open(env.base + '?seed=7&pixel_ratio=1');
  await p.tapToStart();
  await p.onScreen('room0');
  assert.equal((await p.stats()).pixel_ratio, 1);
  assert.equal((await p.report()).progress['tutorial/hecho'], 1);
  await p.tapEntity('btn_play');
  await p.onScreen('room1');
});
