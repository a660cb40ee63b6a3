// A phone game's manners before and around a play: the whole screen asked for on the "Tap to
// start" tap (after the sound's unlock, which the same tap allows), the sound played as media
// where the browser lets a page say so, and the page's storage asked to persist once something
// worth keeping has been kept (the first songs added).
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {check} from '../page.mjs';
import {DEBIAN, pick} from '../songs.mjs';
import {zip} from '../zipfix.mjs';

check('the whole screen on the first tap, the sound as media, the storage kept once songs are', async (env) => {
  const c = await env.phoneContext();
  await c.addInitScript(() => {
    window.tfAsked = {fullscreen: [], persist: 0, sessionAtLoad: null};
    Element.prototype.requestFullscreen = function(options) {
      window.tfAsked.fullscreen.push({element: this.tagName, options, audio: Module.tfAudio.ctx.state});
      return Promise.resolve();
    };
    Object.defineProperty(document, 'fullscreenEnabled', {value: true});
    Object.defineProperty(navigator, 'audioSession', {value: {type: 'auto'}});
    navigator.storage.persist = () => { window.tfAsked.persist++; return Promise.resolve(true); };
  });
  const p = await env.page(c);
  await p.open(env.base + '?seed=3');
  assert.equal(await p.raw.evaluate(() => navigator.audioSession.type), 'playback');
  assert.deepEqual(await p.raw.evaluate(() => window.tfAsked.fullscreen), [], 'not before the tap');
  await p.storeProgress('[tutorial]\nhecho=1\n');
  await p.tapToStart();
  const asked = await p.raw.evaluate(() => window.tfAsked);
  assert.equal(asked.fullscreen.length, 1);
  assert.equal(asked.fullscreen[0].element, 'HTML');
  assert.deepEqual(asked.fullscreen[0].options, {navigationUI: 'hide'});
  assert.equal(asked.persist, 0, 'nothing worth persisting yet');
  await p.onScreen('room0');
  await p.tapEntity('btn_play');
  await p.onScreen('room1');
  const work = mkdtempSync(join(tmpdir(), 'trifret-persist-'));
  try {
    const f = join(work, 'one.zip');
    writeFileSync(f, zip([{name: 'S/notes.mid', data: readFileSync(join(DEBIAN, 'sectoid/Feelings/notes.mid'))}]));
    await pick(p, '#songs-zip', f);
    await pick(p, '#songs-zip', f);
  } finally {
    rmSync(work, {recursive: true, force: true});
  }
  assert.equal(await p.raw.evaluate(() => window.tfAsked.persist), 1, 'asked once, after the first songs');
  // An installed game has the whole screen already: not asked again.
  const q = await env.page(c);
  await q.raw.emulateMedia({media: 'screen'});
  await q.raw.addInitScript(() => {
    const real = window.matchMedia.bind(window);
    window.matchMedia = (m) => (m === '(display-mode: standalone)' ? {matches: true, addEventListener() {}} : real(m));
  });
  await q.open(env.base + '?seed=4');
  await q.tapToStart();
  assert.equal(await q.raw.evaluate(() => window.tfAsked.fullscreen.length), 0);
});
