// A song played by keys; P pauses and goes on after a count-in, the window losing focus pauses,
// and the tap that goes on hits nothing.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';

check('keys play the lanes, P pauses, the window losing focus pauses, a tap goes on', async (env) => {
  const p = await env.page();
  const page = p.raw;
  await p.open(env.base + '?song=12&seed=4&pixel_ratio=1');
  await p.tapToStart();
  await p.onScreen('room3', 20000);
  const keyOf = {Nota: 'f', Nota2: 'g', Nota3: 'h'};
  const pausa = async () => (await p.report()).entities.find((e) => e.type === 'Pausa').fields.estado;
  // Press the lane's key of each note once it is well inside its button's window.
  const wanted = 6;
  let presses = 0;
  const pressed = new Set();
  while (presses < wanted) {
    const r = await p.report();
    assert.equal(r.screen, 'room3', `the song ended before the presses were done (${presses})`);
    const notes = r.entities.filter((e) => keyOf[e.type] && e.visible);
    const due = notes.find((n) => n.y >= 680 && n.y <= 745 && !pressed.has(n.type));
    if (due) {
      pressed.add(due.type);
      await page.keyboard.down(keyOf[due.type]);
      await page.waitForTimeout(60);
      await page.keyboard.up(keyOf[due.type]);
      ++presses;
    } else {
      await page.waitForTimeout(15);
    }
    for (const type of [...pressed]) {
      if (!notes.some((n) => n.type === type && n.y >= 640 && n.y <= 800)) pressed.delete(type);
    }
  }
  assert.equal((await p.report()).globals.ContadorAciertos, presses);

  const lead = async () => (await p.report()).entities.filter((e) => keyOf[e.type]).reduce((a, e) => Math.max(a, e.y), -1e9);
  await page.keyboard.press('p');
  await p.until('the pause', async () => (await pausa()) === 1, 10000);
  const held = {y: await lead(), frames: (await p.stats()).frames};
  await page.waitForTimeout(700);
  assert.equal(await lead(), held.y, 'the notes stand still');
  assert.ok((await p.stats()).frames > held.frames + 3, 'the game goes on drawing');
  await p.shot('paused');
  await page.keyboard.press('p');
  await p.until('the count-in', async () => (await pausa()) === 2, 10000);
  await p.until('the play again', async () => (await pausa()) === 0, 10000);
  await p.until('the notes to move', async () => (await lead()) > held.y, 10000);

  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await p.until('the pause on the lost focus', async () => (await pausa()) === 1, 10000);
  await p.tapUnits(240, 400);
  await p.until('the play again', async () => (await pausa()) === 0, 10000);
  assert.equal((await p.report()).globals.ContadorAciertos, presses, 'the tap that went on hit nothing');
});
