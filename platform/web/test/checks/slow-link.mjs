// A first visit over a phone's link (12 Mbit/s, 60 ms): "Tap to start" once the core is in, no
// recording before the tap, the tutorial's recordings first in the background, and a song chosen
// before the background got to it waits with a ring, has the link to itself, and plays.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';

// Bytes over the wire and the requests a page makes, by CDP.
async function watchNetwork(c, p, conditions) {
  const cdp = await c.newCDPSession(p);
  await cdp.send('Network.enable');
  if (conditions) await cdp.send('Network.emulateNetworkConditions', {offline: false, ...conditions});
  const net = {bytes: 0, requests: []};
  cdp.on('Network.requestWillBeSent', (e) => net.requests.push({path: new URL(e.request.url).pathname, at: Date.now()}));
  cdp.on('Network.loadingFinished', (e) => { net.bytes += e.encodedDataLength; });
  return net;
}

check('first visit on a 12 Mbit/s, 60 ms link: "Tap to start" after the core; a song loads when chosen', async (env) => {
  const p = await env.page();
  const raw = p.raw;
  const figures = env.figures;
  const net = await watchNetwork(env.context, raw, {latency: 60, downloadThroughput: 12e6 / 8, uploadThroughput: 12e6 / 8});
  const t0 = Date.now();
  await raw.goto(env.base + '?seed=3');
  await p.until('"Tap to start"', async () => (await raw.locator('#status').textContent()) === 'Tap to start', 60000);
  figures.first_load_ms = Date.now() - t0;
  figures.first_load_bytes = net.bytes;
  assert.deepEqual(net.requests.filter((r) => r.path.includes('/sounds/')), [], 'no recording before the tap');
  assert.ok(net.bytes <= 2e6, `${net.bytes} bytes`);
  assert.ok(figures.first_load_ms <= 3000, `${figures.first_load_ms} ms`);

  await p.tapToStart();
  await p.onScreen('room0', 10000);
  // On the title screen the tutorial's recordings come first: Play leads to it.
  await p.until('a recording in the background', async () => net.requests.some((r) => r.path.includes('/sounds/')), 10000);
  const firstFetched = net.requests.find((r) => r.path.includes('/sounds/')).path;
  assert.match(firstFetched, /slot1[12]\./);
  // The tutorial left by the back key counts as played: Play leads to song select from then on.
  await p.tapEntity('btn_play');
  await p.onScreen('room3', 30000);
  await raw.keyboard.press('Escape');
  await p.onScreen('room0', 10000);

  // Song 6 (bottom right of page 1; 3.1 MB) is chosen before the background got to it.
  await p.tapEntity('btn_play');
  await p.onScreen('room1', 10000);
  const before = await raw.evaluate(() => Module.tfSounds.state().files);
  assert.notEqual(before['slot14.ogg'], 'ready');
  const bytes0 = net.bytes;
  const t1 = Date.now();
  await p.tapEntity('Miniatura6');
  await p.until('the wait', async () => (await p.stats()).waiting, 5000);
  await p.until('the ring to fill a little', () => raw.evaluate(() => Module.tfSounds.wait().got > 0), 10000);
  assert.equal(await raw.locator('#wait').isVisible(), true);
  assert.equal(await raw.locator('#ring').isVisible(), true);
  // The chosen song has the link to itself: what the background had under way has stopped.
  const loading = Object.entries(await raw.evaluate(() => Module.tfSounds.state().files))
      .filter(([, state]) => state === 'loading').map(([name]) => name).sort();
  assert.deepEqual(loading, ['slot14.ogg', 'slot15.ogg']);
  await p.shot('song-wait');
  // Meanwhile the page it was chosen on stands still, and the play screen is not entered.
  assert.equal((await p.report()).screen, 'room1');
  await p.onScreen('room3', 60000);
  figures.song_load_ms = Date.now() - t1;
  figures.song_load_bytes = net.bytes - bytes0;
  assert.equal(await raw.locator('#wait').isVisible(), false);
  await p.recordingsStarted(10000);
  // During play nothing new is fetched.
  const playFrom = Date.now();
  await raw.waitForTimeout(2500);
  assert.deepEqual(net.requests.filter((r) => r.at > playFrom && r.path.includes('/sounds/')), []);

  // Played once, it starts at once the next time.
  await raw.keyboard.press('Escape');
  await p.onScreen('room0', 10000);
  const waits = (await p.stats()).waits;
  await p.chooseSong('Miniatura6', false);
  await p.onScreen('room3', 10000);
  assert.equal((await p.stats()).waits, waits, 'no wait the second time');
  // And the other songs came in the background while the player was on the menus.
  await raw.keyboard.press('Escape');
  await p.onScreen('room0', 10000);
  figures.recordings_in_background_after_visit = Object.values(await raw.evaluate(() => Module.tfSounds.state().files)).filter((s) => s === 'ready').length;
});
