// Recordings whose download fails (cut, refused, short, stalled): a message, retry or back, never
// a play without its backing; and one that failed in the background is fetched again when its
// song is chosen.
import assert from 'node:assert/strict';
import {assertNear, check, red, soundUrl} from '../page.mjs';

check('a failed or cut download: a message, retry or back, never a play without its backing', async (env) => {
  const {server, base} = env;
  // A song each, so that no case finds its recordings kept by the one before.
  const cases = [
    {fault: 'cut', song: 10, file: 'slot22', then: 'retry', why: /network error/},
    {fault: 'refuse', song: 11, file: 'slot10', then: 'back', why: /404/},
    {fault: 'short', song: 9, file: 'slot19', then: 'retry', why: /cut short/},
    {fault: 'stall', song: 8, file: 'slot20', then: 'back', why: /stalled/},
  ];
  for (const k of cases) {
    const p = await env.page();
    const raw = p.raw;
    const url = soundUrl(k.file);
    server.faults[url] = k.fault;
    try {
      // ?song=N starts the song at once, as a thumbnail would. What an earlier case's page
      // fetched in the background is forgotten first.
      await p.open(base + `?seed=2&song=${k.song}`);
      await raw.evaluate(() => caches.delete('trifret-sounds'));
      await p.tapToStart();
      // A stalled download is given up after 15 seconds without a byte.
      await p.until('the failure', () => raw.evaluate(() => !!Module.tfSounds.wait().error), 40000);
      await p.until('the message', () => raw.locator('#wait-failed').isVisible(), 5000);
      assert.match(await raw.locator('#wait-text').textContent(), /could not be loaded/);
      assert.match(await raw.locator('#wait-text').textContent(), k.why);
      await p.shot(`wait-failed-${k.fault}`);
      // Never a play without its backing: the play screen waits, no recording started.
      const s = await p.stats();
      assert.equal(s.waiting, true);
      assert.equal((await p.report()).screen, 'room0');
      assert.equal(s.backing_start, -1);
      assert.equal(await raw.evaluate((f) => FS.analyzePath(`/assets/sounds/${f}.ogg`).exists, k.file), false,
                   'nothing of the failed download is left');
      delete server.faults[url];
      if (k.then === 'retry') {
        await raw.locator('#retry').click();
        await p.onScreen('room3', 30000);
        await p.recordingsStarted(10000);
      } else {
        await raw.locator('#wait-back').click();
        await p.until('the wait called off', async () => !(await p.stats()).waiting, 10000);
        assert.equal(await raw.locator('#wait').isVisible(), false);
        // The title screen goes on, drawn as a menu again.
        const f = (await p.stats()).frames;
        await p.until('frames', async () => (await p.stats()).frames > f + 5, 10000);
        const r = await p.report();
        assert.equal(r.screen, 'room0');
        assert.equal(r.globals.Room, 'Inicio');
        const img = await p.shot('wait-called-off');
        const play = await p.centreOf('btn_play');
        const at = await p.toPage(play.x, play.y);
        assertNear(img, at.x - 40, at.y, 6, red, 'Play button');
      }
    } finally {
      delete server.faults[url];
      await p.close();
    }
  }

  // A recording that failed in the background is fetched again when its song is chosen.
  const p = await env.page();
  const url = soundUrl('slot11');
  server.faults[url] = 'refuse';
  try {
    await p.open(base + '?seed=2');
    await p.raw.evaluate(() => caches.delete('trifret-sounds'));
    await p.tapToStart();
    await p.onScreen('room0', 10000);
    // The title screen fetches the tutorial's recordings first.
    await p.until('the failure in the background', () => p.raw.evaluate(() => Module.tfSounds.state().files['slot11.ogg'] === 'failed'), 10000);
    delete server.faults[url];
    await p.tapEntity('btn_play');
    await p.onScreen('room3', 10000);
    assert.equal(await p.raw.locator('#wait-failed').isVisible(), false);
  } finally {
    delete server.faults[url];
    await p.close();
  }
}, {timeout: 240000});
