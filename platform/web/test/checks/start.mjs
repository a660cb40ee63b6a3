// The page loads, waits for a tap, and starts with sound: drawn at the capped pixel ratio, its
// sound through the AudioWorklet on localhost.
import assert from 'node:assert/strict';
import {check, PHONE} from '../page.mjs';

check('the page loads, waits for a tap, and starts with sound', async (env) => {
  const p = await env.page();
  env.figures.load_ms = await p.open(env.base + '?seed=7');
  await p.tapToStart();
  await p.onScreen('room0');
  const s = await p.stats();
  // Drawn at the capped pixel ratio 2, not the phone's 3.
  assert.equal(s.pixel_ratio, 2);
  assert.equal(s.pixel_w, PHONE.width * 2);
  assert.equal(s.pixel_h, PHONE.height * 2);
  // localhost is a secure context: the sound goes through the AudioWorklet.
  assert.equal(await p.raw.evaluate(() => window.isSecureContext), true);
  assert.equal(s.audio_worklet, true);
  env.figures.audio_path_localhost = await p.raw.evaluate(() => Module.tfAudio.path);
});
