// A song played by touch to its end: the taps that hit are counted, the page hidden and shown
// again holds the game and its sound, a failing storage keeps the stored progress as it was, the
// results bar is drawn to the hit share, and Cerrar ends the game with the thanks page.
import assert from 'node:assert/strict';
import {assertColour, check, isBlack} from '../page.mjs';

check('a song played with scripted taps: the hit count shown is the taps that hit', async (env) => {
  const page = await env.page();
  // Drawn at pixel ratio 1: a quarter of the pixels for the software renderer, so that the song
  // plays at its rate on a 2-core machine. The tutorial is done, as an earlier visit left it.
  await page.open(env.base + '?seed=7&pixel_ratio=1');
  await page.storeProgress('[tutorial]\nhecho=1\n');
  await page.tapToStart();
  await page.onScreen('room0');
  await page.tapEntity('btn_play');
  await page.onScreen('room1');

  await page.tapEntity('FlechaDerecha');
  await page.onScreen('Menu2');
  await page.tapEntity('Miniatura12');
  await page.onScreen('room3');
  const song = (await page.report()).globals;
  assert.equal(song.Cancion, 12);
  // Both recordings began on the same output sample.
  const started = await page.recordingsStarted();
  const underrunsBefore = started.underruns;

  // Tap the lane of each note once it is well inside its button's window (centre 643..787).
  const lanes = {Nota: 96, NotaTutorial: 96, Nota2: 240, Nota3: 384};
  const wanted = 20;
  let taps = 0;
  const tapped = new Set();  // lanes tapped at a note's position, until that note is gone
  const fps0 = {t: Date.now(), s: await page.stats()};
  while (taps < wanted) {
    const r = await page.report();
    assert.equal(r.screen, 'room3', `the song ended before the taps were done (${taps} taps, frame ${r.frames}, hits ${r.globals.ContadorAciertos}, now on ${r.screen})`);
    const notes = r.entities.filter((e) => lanes[e.type] !== undefined && e.visible);
    let fired = false;
    for (const n of notes) {
      if (n.y >= 680 && n.y <= 745 && !tapped.has(n.type)) {
        tapped.add(n.type);
        await page.tapUnits(lanes[n.type], 720);
        ++taps;
        fired = true;
        break;
      }
    }
    // A lane can be tapped again once no note of it is left in the window.
    for (const type of [...tapped]) {
      if (!notes.some((n) => n.type === type && n.y >= 640 && n.y <= 800)) tapped.delete(type);
    }
    if (!fired) await page.raw.waitForTimeout(15);
  }
  const fps1 = {t: Date.now(), s: await page.stats()};
  const secs = (fps1.t - fps0.t) / 1000;
  env.figures.play_fps_ratio1 = +((fps1.s.frames - fps0.s.frames) / secs).toFixed(1);
  env.figures.display_callbacks_per_s = +((fps1.s.callbacks - fps0.s.callbacks) / secs).toFixed(1);
  env.figures.ms_per_frame = +((fps1.s.busy_ms - fps0.s.busy_ms) / (fps1.s.frames - fps0.s.frames)).toFixed(2);
  // The mixer's clock is the sound card's: Web Audio asked for a second's samples each second.
  const rate = (fps1.s.audio_frames - fps0.s.audio_frames) / secs;
  assert.ok(Math.abs(rate / fps1.s.sample_rate - 1) < 0.15, `${rate.toFixed(0)} samples/s`);
  await page.shot('song-play');
  const hits = (await page.report()).globals.ContadorAciertos;
  assert.equal(hits, taps, `${taps} taps, ${hits} hits`);
  env.figures.taps = taps;

  // Away from the page (the screen locked, another app) the play pauses at once, in a frame run
  // as the page is hidden, and its sound stops; back on it, the play waits in its pause, and a
  // tap goes on after the count-in.
  const lead = async () => (await page.report()).entities.filter((e) => e.type.startsWith('Nota')).reduce((a, e) => Math.max(a, e.y), -1e9);
  const pausa = async () => (await page.report()).entities.find((e) => e.type === 'Pausa').fields.estado;
  await page.setHidden(true);
  // No display callback runs a frame for a hidden page: the pause is there at once.
  assert.equal(await pausa(), 1, 'paused as the page was hidden');
  const held = {s: await page.stats(), y: await lead()};
  await page.until('the sound to stop', () => page.raw.evaluate(() => Module.tfAudio.ctx.state === 'suspended'), 5000);
  await page.raw.waitForTimeout(1000);
  const still = {s: await page.stats(), y: await lead()};
  assert.equal(still.s.frames, held.s.frames, 'no frames while hidden');
  assert.equal(still.y, held.y);
  await page.setHidden(false);
  await page.until('the sound to go on', () => page.raw.evaluate(() => Module.tfAudio.ctx.state === 'running'));
  await page.until('frames', async () => (await page.stats()).frames > still.s.frames + 10);
  assert.equal(await lead(), still.y, 'the notes wait in the pause');
  assert.equal(await pausa(), 1);
  await page.tapUnits(240, 400);
  await page.until('the play again', async () => (await pausa()) === 0, 10000);
  await page.until('the notes to move', async () => (await lead()) > still.y, 10000);

  // The rest of the song passes untapped; its end (the backing track's) leads to the results.
  // Meanwhile the browser's storage fails: the new best does not reach it, and the stored
  // progress file stays as it was.
  await page.raw.evaluate(() => {
    window.realGetDB = IDBFS.getDB;
    IDBFS.getDB = (name, callback) => callback(new Error('storage refused the write'));
  });
  await page.onScreen('RoomResumen', 150000);
  // The whole song went out without the sound card finding the ring short once.
  env.figures.underruns_full_song = (await page.stats()).underruns - underrunsBefore;
  env.figures.audio_queued_frames = (await page.stats()).audio_queued;
  assert.equal(env.figures.underruns_full_song, 0);
  const g = (await page.report()).globals;
  assert.equal(g.ContadorAciertos, taps);
  await page.until('the failed write', () => page.raw.evaluate(() => Module.tfStorage.failed > 0 && !Module.tfStorage.busy));
  assert.equal((await page.report()).progress['12/aciertos'], taps, 'the page itself has the new best');
  const other = await env.page();
  await other.open(env.base + '?seed=9');
  await other.tapToStart();
  const stored = (await other.report()).progress;
  assert.equal(stored['tutorial/hecho'], 1, JSON.stringify(stored));
  assert.equal(stored['12/aciertos'], undefined, JSON.stringify(stored));
  await other.close();
  await page.raw.evaluate(() => { IDBFS.getDB = window.realGetDB; });
  // The interstitial comes once the results bar has grown, and goes three seconds later.
  await page.until('the interstitial to come and go', async () =>
    (await page.report()).entities.some((e) => e.type === 'Crear_Inter') &&
    !(await page.stats()).interstitial_showing, 15000);
  // The results bar grows by 2 units a frame to 400 units x hits / notes.
  const bar = (await page.report()).entities.find((e) => e.type === 'Indicador');
  assert.ok(bar, 'results bar');
  const length = 400 / g.Notas * taps;
  assert.ok(Math.abs(bar.fields.avance2 - length) < 1e-6, `bar target ${bar.fields.avance2}`);
  await page.until('the bar to be grown', async () => {
    const b = (await page.report()).entities.find((e) => e.type === 'Indicador');
    return b.fields.inicio >= b.fields.avance2;
  });
  const img = await page.shot('results');
  // Filled in the menu colour from the bar's left end (x - 200) to the hit share, dark beyond.
  const colour = g.colorMenu, want = [colour & 255, (colour >> 8) & 255, (colour >> 16) & 255];
  const close = (c) => c.every((v, i) => Math.abs(v - want[i]) < 40);
  const left = bar.x - 200, mid = bar.y + 40;
  for (const u of [left + 4, left + length / 2, left + length - 4]) {
    const at = await page.toPage(u, mid);
    assertColour(img, at.x, at.y, close, `bar filled at ${u.toFixed(0)} units`);
  }
  for (const u of [left + length + 6, left + length + 60, left + 396]) {
    const at = await page.toPage(u, mid);
    assertColour(img, at.x, at.y, (c) => !close(c), `bar empty at ${u.toFixed(0)} units`);
  }

  // Cerrar ends the game with the thanks page.
  await page.tapEntity('Cerrar');
  await page.until('the thanks page', async () => (await page.state()).ended);
  assert.equal(await page.raw.locator('#thanks').isVisible(), true);
  assert.equal(await page.raw.locator('#canvas').isVisible(), false);
  const thanks = await page.shot('thanks');
  assertColour(thanks, 10, 10, isBlack, 'thanks page background');
}, {timeout: 270000});
