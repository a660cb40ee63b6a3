// A phone game's manners during a play: the screen kept awake (and let go), a short vibration on
// an empty press and on a miss (off by the settings' switch, [play] vibrate=0), the play paused
// when the page is left, when the sound is interrupted (a phone call) and when the phone is
// turned sideways, where the hint to turn back shows over the pause only; the sound comes back
// from an interruption on the next touch.
import assert from 'node:assert/strict';
import {PHONE, check} from '../page.mjs';

// What the page asked of the phone: wake locks and vibrations, recorded by stand-ins.
async function recordPhone(c) {
  await c.addInitScript(() => {
    window.tfPhone = {locks: 0, released: 0, held: null, buzz: []};
    const phone = window.tfPhone;
    Object.defineProperty(navigator, 'wakeLock', {value: {
      request(type) {
        phone.locks++;
        const listeners = [];
        const lock = {
          type, released: false,
          addEventListener(name, f) { if (name === 'release') listeners.push(f); },
          release() {
            if (!lock.released) { lock.released = true; phone.released++; if (phone.held === lock) phone.held = null; listeners.forEach((f) => f()); }
            return Promise.resolve();
          },
        };
        phone.held = lock;
        return Promise.resolve(lock);
      },
    }});
    navigator.vibrate = (ms) => { phone.buzz.push(ms); return true; };
  });
}
const phone = (p) => p.raw.evaluate(() => ({locks: tfPhone.locks, released: tfPhone.released, held: !!tfPhone.held, buzz: tfPhone.buzz}));
const pausa = async (p) => (await p.report()).entities.find((e) => e.type === 'Pausa').fields.estado;
const hint = (p) => p.raw.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');

check('during a play: awake, a buzz on an empty press and a miss, paused when left, interrupted or sideways', async (env) => {
  const c = await env.phoneContext();
  await recordPhone(c);
  const p = await env.page(c);
  await p.open(env.base + '?song=12&seed=4');
  await p.tapToStart();
  await p.onScreen('room3', 20000);

  // Awake during the play.
  await p.until('the wake lock', async () => (await phone(p)).held);
  // An empty press (no note near the button) buzzes briefly; a note let pass buzzes longer.
  await p.tapUnits(96, 720);
  await p.until('a buzz', async () => (await phone(p)).buzz.length > 0, 5000);
  assert.deepEqual((await phone(p)).buzz, [25]);
  await p.until('a miss', async () => (await phone(p)).buzz.includes(40), 30000);

  // Left (the page into the browser's back/forward cache, without being hidden first): paused.
  await p.raw.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: true})));
  assert.equal(await pausa(p), 1, 'paused as the page was left');
  await p.raw.evaluate(() => {
    Object.defineProperty(document, 'hidden', {value: false, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await p.tapUnits(240, 400);
  await p.until('the play again', async () => (await pausa(p)) === 0, 10000);

  // The sound interrupted (a phone call): the play pauses; the next touch brings the sound back.
  await p.raw.evaluate(() => {
    const ctx = Module.tfAudio.ctx;
    window.tfResumes = 0;
    const resume = ctx.resume.bind(ctx);
    ctx.resume = () => { window.tfResumes++; return resume(); };
    Object.defineProperty(ctx, 'state', {value: 'interrupted', configurable: true});
    ctx.dispatchEvent(new Event('statechange'));
  });
  await p.until('paused by the interruption', async () => (await pausa(p)) === 1, 5000);
  // Asked back when the page is shown again, and on the next touch.
  await p.setHidden(true);
  await p.setHidden(false);
  assert.ok(await p.raw.evaluate(() => window.tfResumes) >= 1, 'the sound asked back as the page came back');
  const resumes = await p.raw.evaluate(() => window.tfResumes);
  await p.tapUnits(240, 400);
  assert.ok(await p.raw.evaluate(() => window.tfResumes) > resumes, 'the sound asked back on the touch');
  await p.raw.evaluate(() => { delete Module.tfAudio.ctx.state; });
  await p.until('the play again', async () => (await pausa(p)) === 0, 10000);

  // Turned sideways: the play pauses, the hint shows over the pause; played on sideways, the
  // hint goes.
  assert.equal(await hint(p), false);
  await p.raw.setViewportSize({width: PHONE.height, height: PHONE.width});
  await p.until('the pause', async () => (await pausa(p)) === 1, 5000);
  await p.until('the hint', () => hint(p), 5000);
  await p.shot('sideways-paused');
  await p.tapUnits(240, 400);
  await p.until('the play again', async () => (await pausa(p)) === 0, 10000);
  await p.until('the hint to go', async () => !(await hint(p)), 5000);
  await p.shot('sideways-playing');
  await p.raw.setViewportSize(PHONE);

  // Leaving the play lets the screen sleep again.
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0');
  await p.until('the lock let go', async () => !(await phone(p)).held, 5000);
  const locks = await phone(p);
  assert.equal(locks.released, locks.locks);
  // Over the menus the hint shows as it is.
  await p.raw.setViewportSize({width: PHONE.height, height: PHONE.width});
  await p.until('the hint on the title screen', () => hint(p), 5000);
  await p.shot('sideways-title');
  await p.raw.setViewportSize(PHONE);
  await p.until('upright again', async () => { const s = await p.stats(); return s.pixel_w < s.pixel_h; }, 5000);

  // The vibration switched off on the settings screen (its Game tab) while the game runs:
  // presses no longer buzz.
  await p.tapEntity('btn_ajustes');
  await p.onScreen('Ajustes', 10000);
  await p.tapUnits(416, 135);
  await p.tapUnits(240, 368);
  await p.until('vibration off', async () => (await p.report()).entities.find((e) => e.type === 'PanelAjustes').fields.vibrate === false, 5000);
  await p.tapUnits(240, 720);  // back
  await p.onScreen('room0', 10000);
  const before = (await phone(p)).buzz.length;
  await p.tapEntity('btn_play');  // the tutorial
  await p.onScreen('room3', 30000);
  await p.tapUnits(384, 720);
  await p.raw.waitForTimeout(1000);
  assert.equal((await phone(p)).buzz.length, before, 'no buzz with the vibration off');
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0');
  env.figures.manners = await p.raw.evaluate(() => Module.tfManners.state().stats);
  env.figures.buzzes_ms = (await phone(p)).buzz;

  // And after a reload, read at the start.
  await p.open(env.base + '?song=12&seed=4');
  await p.tapToStart();
  await p.onScreen('room3', 20000);
  await p.tapUnits(96, 720);
  await p.raw.waitForTimeout(1000);
  assert.deepEqual((await phone(p)).buzz, []);
}, {timeout: 200000});
