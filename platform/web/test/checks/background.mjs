// What the page fetches while the player is on the menus: only what one tap on the screen can
// start, into the cache and not into memory, and nothing when the browser asks to save data.
// Sixty seconds on the title screen over a 12 Mbit/s link bring at most 6 MB.
import assert from 'node:assert/strict';
import {check, soundsAtRest} from '../page.mjs';

const MB = 1e6;
// Each song page's recordings (the songs of its thumbnails).
const PAGE1 = [0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15].map((n) => `slot${String(n).padStart(2, '0')}.ogg`);
const TUTORIAL = ['slot11.ogg', 'slot12.ogg'];

async function watch(env, p, conditions) {
  const cdp = await env.context.newCDPSession(p.raw);
  await cdp.send('Network.enable');
  if (conditions) await cdp.send('Network.emulateNetworkConditions', {offline: false, ...conditions});
  const net = {bytes: 0, sounds: []};
  cdp.on('Network.requestWillBeSent', (e) => {
    if (e.request.url.includes('/sounds/')) net.sounds.push(new URL(e.request.url).pathname);
  });
  cdp.on('Network.loadingFinished', (e) => { net.bytes += e.encodedDataLength; });
  return net;
}
const files = (p) => p.raw.evaluate(() => Module.tfSounds.state());

check('in the background only what one tap can start, into the cache; 60 s on the title bring at most 6 MB', async (env) => {
  // A first visit, resting on the title screen (Play leads to the tutorial).
  const p = await env.page();
  const net = await watch(env, p, {latency: 60, downloadThroughput: 12e6 / 8, uploadThroughput: 12e6 / 8});
  await p.open(env.base + '?seed=3');
  await p.tapToStart();
  await p.onScreen('room0');
  await p.raw.waitForTimeout(60000);
  env.figures.title_60s_bytes = net.bytes;
  assert.ok(net.bytes <= 6 * MB, `${(net.bytes / MB).toFixed(2)} MB over the wire`);
  const title = await files(p);
  const cached = Object.entries(title.files).filter(([, s]) => s === 'cached').map(([f]) => f).sort();
  assert.deepEqual(cached, TUTORIAL, 'the tutorial only, which Play starts');
  assert.equal(title.in_memory, 0, 'kept in the cache, not in memory');
  // Chosen, it comes from the cache at once, over no network.
  const asked = net.sounds.length;
  await p.tapEntity('btn_play');
  await p.onScreen('room3', 10000);
  await p.recordingsStarted(10000);
  assert.equal(net.sounds.length, asked, 'no request for what the cache has');
  const tutorialBytes = (await files(p)).in_memory;
  assert.ok(tutorialBytes > 0);
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0');
  // The tutorial played, Play leads to song select: the title screen fetches nothing more.
  await p.raw.waitForTimeout(3000);
  assert.equal(net.sounds.length, asked, 'nothing ahead of a title screen whose Play opens song select');

  // A song page fetches its own songs, none of the other page's.
  await p.tapEntity('btn_play');
  await p.onScreen('room1');
  await soundsAtRest(p, 120000);
  const page1 = Object.entries((await files(p)).files).filter(([, s]) => s === 'cached').map(([f]) => f);
  env.figures.song_page_cached = page1.length;
  assert.ok(page1.length > 0);
  for (const f of page1) assert.ok(PAGE1.includes(f) || TUTORIAL.includes(f), `${f} is no song of page 1`);
  // Another song chosen: it comes into memory, the tutorial's recordings leave it (the cache keeps
  // them).
  await p.tapEntity('Miniatura');
  await p.onScreen('room3', 30000);
  await p.recordingsStarted(20000);
  const now = await files(p);
  assert.equal(now.files['slot11.ogg'], 'cached');
  assert.equal(now.files['slot12.ogg'], 'cached');
  assert.deepEqual(Object.entries(now.files).filter(([, st]) => st === 'ready').map(([f]) => f).sort(), ['slot00.ogg', 'slot01.ogg']);
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0');

  // The browser asks to save data: nothing at all ahead of a choice.
  const c = await env.phoneContext();
  await c.addInitScript(() => {
    Object.defineProperty(Object.getPrototypeOf(navigator.connection), 'saveData', {get: () => true});
  });
  const q = await env.page(c);
  const spare = await watch(env, q);
  await q.open(env.base + '?seed=4');
  await q.tapToStart();
  await q.onScreen('room0');
  await q.raw.waitForTimeout(5000);
  assert.deepEqual(spare.sounds, [], 'nothing ahead of a choice when saving data');
  await q.tapEntity('btn_play');
  await q.onScreen('room3', 20000);  // the tutorial, fetched when chosen
  await q.raw.keyboard.press('Escape');
  await q.onScreen('room0');
  await q.raw.waitForTimeout(5000);
  assert.deepEqual(spare.sounds.sort(), TUTORIAL.map((f) => spare.sounds.find((s) => s.includes(f.replace('.ogg', '.')))).sort(),
                   'only what was chosen');
  env.figures.save_data_requests = spare.sounds.length;

  // A later visit, the tutorial done: Play opens song select, so the title screen fetches nothing.
  const later = await env.page(await env.phoneContext());
  const seen = await watch(env, later);
  await later.open(env.base + '?seed=5');
  await later.storeProgress('[tutorial]\nhecho=1\n');
  await later.tapToStart();
  await later.onScreen('room0');
  await later.raw.waitForTimeout(5000);
  assert.deepEqual(seen.sounds, [], 'nothing on a title screen whose Play opens song select');
}, {timeout: 220000});
