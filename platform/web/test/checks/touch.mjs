// Several fingers at once on the title art: every finger of a chord is a press, up to four.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';

check('touch: every finger of a chord counts, up to four at once', async (env) => {
  const p = await env.page();
  await p.open(env.base + '?seed=7');
  await p.tapToStart();
  await p.onScreen('room0');
  // Fingers on the title art, away from the Play button: the game sees presses and does nothing.
  const cdp = await env.context.newCDPSession(p.raw);
  const fingers = (n) => Array.from({length: n}, (_, i) => ({x: 40 + 70 * i, y: 150, id: i + 1}));
  const touch = async (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  const presses = async () => (await p.stats()).presses;
  const frames = async () => (await p.stats()).frames;
  let before = await presses();
  await touch('touchStart', fingers(2));  // two fingers in one event
  await p.until('two presses', async () => (await presses()) === before + 2);
  await touch('touchEnd', []);
  before = await presses();
  await touch('touchStart', fingers(5));  // a fifth finger gets no pointer
  const f = await frames();
  await p.until('a few frames', async () => (await frames()) > f + 3);
  assert.equal(await presses(), before + 4);
  await touch('touchEnd', []);
  await cdp.detach();
  assert.equal((await p.report()).screen, 'room0');
});
