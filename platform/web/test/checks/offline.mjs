// Offline after a first visit: the game opens from the worker's cache and plays a song it has
// played before, from the recordings kept.
import assert from 'node:assert/strict';
import {check, earlierVisit, keptSounds} from '../page.mjs';

check('offline after the first visit: the game opens and plays a song it has played before', async (env) => {
  const visit = await earlierVisit(env);
  assert.ok((await keptSounds(visit)) >= 2);
  await visit.close();
  await env.context.setOffline(true);
  try {
    const p = await env.page();
    await p.open(env.base + '?seed=5');
    await p.tapToStart();
    await p.onScreen('room0', 10000);
    const t0 = Date.now();
    await p.chooseSong('Miniatura12', true);
    await p.onScreen('room3', 10000);
    env.figures.offline_song_start_ms = Date.now() - t0;
    const s0 = await p.recordingsStarted(10000);
    await p.raw.waitForTimeout(1000);
    const s1 = await p.stats();
    assert.ok(s1.audio_frames > s0.audio_frames + s1.sample_rate / 2, 'the song sounds');
    assert.equal((await p.report()).screen, 'room3', 'the backing track plays on');
    const loads = await p.raw.evaluate(() => Module.tfSounds.state().counters);
    assert.equal(loads.failed, 0, JSON.stringify(loads));
    assert.ok(loads.cached >= 2, JSON.stringify(loads));
    env.figures.offline_replay = true;
    await p.raw.keyboard.press('Escape');
    await p.onScreen('room0', 10000);
    await p.close();
  } finally {
    await env.context.setOffline(false);
  }
});
