// The page from a computer on the network over plain http (not a secure context): the older
// audio node, no offline copy, and the game plays.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';

check('plain http from a computer on the network: the older audio node, no offline copy, the game plays', async (env) => {
  const p = await env.page();
  await p.open(env.lanBase + '?seed=4&song=12');
  assert.equal(await p.raw.evaluate(() => window.isSecureContext), false);
  assert.equal(await p.raw.evaluate(() => 'serviceWorker' in navigator), false);
  assert.equal(await p.raw.evaluate(() => Module.tfAudio.path), 'script');
  await p.tapToStart();
  await p.onScreen('room3', 30000);
  const s0 = await p.recordingsStarted(10000);
  assert.equal(s0.audio_worklet, false);
  await p.raw.waitForTimeout(2000);
  const s1 = await p.stats();
  assert.ok(s1.audio_frames > s0.audio_frames + s1.sample_rate, 'the song sounds');
  env.figures.lan_audio_path = 'script';
  env.figures.lan_late_blocks_2s = s1.underruns - s0.underruns;
});
