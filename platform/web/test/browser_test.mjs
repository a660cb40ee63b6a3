// The browser build in Debian's chromium, as a phone: a 390 x 844 touch screen at pixel ratio 3.
// One player's visit from start to end: sound unlocked by a tap, the tutorial played to its halt
// and the red button tapped, the play left by the phone's back button, a reload that finds the
// tutorial recorded, a song played with scripted taps, its results, rotation, and the game's end;
// then a song played by keys and paused.
//
//   node --test browser_test.mjs        (TRIFRET_WEB_DIR: the built page, default build-web/web)
//
// Chromium is the one on PATH (or CHROMIUM); playwright-core downloads no browser of its own.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync, readdirSync, writeFileSync, mkdirSync} from 'node:fs';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync, inflateSync} from 'node:zlib';
import {chromium} from 'playwright-core';
import {serve} from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.TRIFRET_WEB_DIR || join(here, '../../../build-web/web'));
const shotDir = resolve(process.env.TRIFRET_SHOTS_DIR || join(webDir, '../browser-test'));
const PHONE = {width: 390, height: 844};
const DESIGN_W = 480, DESIGN_H = 800;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

let server, browser, context, page, base;
const figures = {};
const pageErrors = [];

before(async () => {
  server = await serve(webDir, 0);
  base = `http://127.0.0.1:${server.address().port}/`;
  const args = [];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({executablePath: findChromium(), args});
  context = await browser.newContext({
    viewport: PHONE, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
  });
  // Headless chromium lets any page start sound, whatever --autoplay-policy says. Phones do not:
  // a new context stays suspended, and resume() works only while the page has a fresh touch,
  // click or key. So it is here too.
  await context.addInitScript(() => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(options) {
        super(options);
        super.suspend();
      }
      resume() {
        if (!navigator.userActivation.isActive) return Promise.reject(new DOMException('no gesture', 'NotAllowedError'));
        return super.resume();
      }
    };
  });
  page = await context.newPage();
  page.on('pageerror', (e) => pageErrors.push(e.message));
  mkdirSync(shotDir, {recursive: true});
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  console.log('figures: ' + JSON.stringify(figures));
  writeFileSync(join(shotDir, 'figures.json'), JSON.stringify(figures, null, 1) + '\n');
});

// ---- What the page tells ----

const report = async (p = page) => JSON.parse(await p.evaluate(() => UTF8ToString(Module._tf_web_report())));
const stats = async (p = page) => JSON.parse(await p.evaluate(() => UTF8ToString(Module._tf_web_stats())));
const pageState = (p = page) => p.evaluate(() => trifretPage.state());

async function until(what, check, timeoutMs = 20000, p = page) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await check(p);
    } catch (e) {
      // A reload under way: ask the new page next time.
      if (!/context was destroyed|navigat/i.test(e.message)) throw e;
      last = undefined;
    }
    if (last) return last;
    await p.waitForTimeout(30);
  }
  throw new Error(`timed out waiting for ${what}`);
}
// The screen's name is known before the game's first frame; its entities only after it.
const onScreen = (name, ms, p = page) => until(`screen ${name}`, async (q) => {
  const r = await report(q);
  return r.screen === name && r.frames > 0;
}, ms, p);

// ---- Where things are: screen units to CSS pixels through the letterbox ----

async function toPage(x, y, p = page) {
  const s = await stats(p);
  const css = await p.evaluate(() => [innerWidth, innerHeight]);
  const k = Math.min(s.pixel_w / DESIGN_W, s.pixel_h / DESIGN_H);
  const w = Math.max(1, Math.round(DESIGN_W * k)), h = Math.max(1, Math.round(DESIGN_H * k));
  const x0 = Math.trunc((s.pixel_w - w) / 2), y0 = Math.trunc((s.pixel_h - h) / 2);
  return {
    x: (x0 + x * w / DESIGN_W) * css[0] / s.pixel_w,
    y: (y0 + y * h / DESIGN_H) * css[1] / s.pixel_h,
  };
}

async function centreOf(type, p = page) {
  const c = JSON.parse(await p.evaluate((t) => Module.ccall('tf_web_centre', 'string', ['string'], [t]), type));
  assert.ok(c, `no ${type} on the screen`);
  return c;
}

async function tapUnits(x, y, p = page) {
  const at = await toPage(x, y, p);
  await p.touchscreen.tap(at.x, at.y);
}
const tapEntity = async (type, p = page) => {
  const c = await centreOf(type, p);
  await tapUnits(c.x, c.y, p);
};

// ---- Screenshots checked by colour ----

// Screenshots are 8-bit RGB or RGBA PNGs without interlacing: enough of PNG to read them back.
function decodePng(png) {
  let at = 8, w = 0, h = 0, channels = 0;
  const idat = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      channels = {2: 3, 6: 4}[body[9]];
      assert.ok(channels && body[12] === 0, 'colour type and interlacing');
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * channels, px = Buffer.alloc(w * h * 3);
  let prev = Buffer.alloc(stride), line = Buffer.alloc(stride);
  for (let y = 0; y < h; ++y) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let v = src[i];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < w; ++x) line.copy(px, (y * w + x) * 3, x * channels, x * channels + 3);
    [prev, line] = [line, prev];
  }
  return {w, h, px};
}

// A screenshot in CSS pixels, kept in the shots folder.
async function shot(name, p = page) {
  const png = await p.screenshot({scale: 'css'});
  writeFileSync(join(shotDir, name + '.png'), png);
  const img = decodePng(png);
  return {
    ...img,
    at(x, y) {
      const i = (Math.round(y) * img.w + Math.round(x)) * 3;
      return [img.px[i], img.px[i + 1], img.px[i + 2]];
    },
  };
}

const isBlack = ([r, g, b]) => r < 12 && g < 12 && b < 12;
function assertColour(img, x, y, test, what) {
  const c = img.at(x, y);
  assert.ok(test(c), `${what}: pixel (${Math.round(x)}, ${Math.round(y)}) is rgb(${c})`);
}
// Somewhere within r CSS pixels of (x, y) a pixel passes the test.
function assertNear(img, x, y, r, test, what) {
  for (let dy = -r; dy <= r; ++dy)
    for (let dx = -r; dx <= r; ++dx) if (test(img.at(x + dx, y + dy))) return;
  assert.fail(`${what}: nothing near (${Math.round(x)}, ${Math.round(y)}) passes`);
}

// Pretends the page went to the background (another app, the screen off) or came back.
const setHidden = (hidden, p = page) => p.evaluate((h) => {
  Object.defineProperty(document, 'hidden', {value: h, configurable: true});
  Object.defineProperty(document, 'visibilityState', {value: h ? 'hidden' : 'visible', configurable: true});
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

// ---- Starting the page ----

async function open(p, url) {
  const t0 = Date.now();
  await p.goto(url);
  await until('the page to load', async () => (await pageState(p)).ready, 60000, p);
  return Date.now() - t0;
}

async function tapToStart(p) {
  assert.equal(await p.locator('#status').textContent(), 'Tap to start');
  assert.equal(await p.evaluate(() => Module.tfAudio.ctx.state), 'suspended');
  await p.touchscreen.tap(PHONE.width / 2, PHONE.height / 2);
  await until('the game to start', async () => (await pageState(p)).started, 10000, p);
  await until('sound', async () => (await stats(p)).sound, 5000, p);
  assert.equal(await p.locator('#overlay').isVisible(), false);
}

// ---- The visit ----

test('the page loads, waits for a tap, and starts with sound', async () => {
  figures.load_ms = await open(page, base + '?seed=7');
  await tapToStart(page);
  await onScreen('room0');
  const s = await stats(page);
  // Drawn at the capped pixel ratio 2, not the phone's 3.
  assert.equal(s.pixel_ratio, 2);
  assert.equal(s.pixel_w, PHONE.width * 2);
  assert.equal(s.pixel_h, PHONE.height * 2);
});

test('title screen: letterbox bars, the banner centred on the top edge', async () => {
  await until('the banner', async () => (await stats()).banner_shown);
  const t0 = {t: Date.now(), s: await stats()};
  await page.waitForTimeout(3000);
  const t1 = {t: Date.now(), s: await stats()};
  figures.title_fps_ratio2 = +((t1.s.frames - t0.s.frames) * 1000 / (t1.t - t0.t)).toFixed(1);
  const s = await stats();
  assert.equal(s.banner_x, (s.pixel_w - 320) / 2);
  const img = await shot('title');
  const top = await toPage(240, 0), bottom = await toPage(240, 800);
  // The bars above and below the 480 x 800 screen are black, except for the banner over the top
  // one: 160 x 25 CSS pixels (320 x 50 display pixels) in the middle.
  assertColour(img, 20, top.y / 2, isBlack, 'top bar left of the banner');
  assertColour(img, PHONE.width - 20, top.y / 2, isBlack, 'top bar right of the banner');
  assertColour(img, PHONE.width / 2, (bottom.y + PHONE.height) / 2, isBlack, 'bottom bar');
  assertNear(img, PHONE.width / 2, 12, 4, (c) => !isBlack(c), 'banner');
  assertColour(img, PHONE.width / 2 - 80 - 6, 12, isBlack, 'left of the banner');
  assertColour(img, PHONE.width / 2 + 80 + 6, 12, isBlack, 'right of the banner');
  // The Play button is red.
  const play = await centreOf('btn_play');
  const at = await toPage(play.x, play.y);
  assertNear(img, at.x - 40, at.y, 6, ([r, g, b]) => r > 180 && g < 120 && b < 120, 'Play button');
});

test('touch: every finger of a chord counts, up to four at once', async () => {
  // Fingers on the title art, away from the Play button: the game sees presses and does nothing.
  const cdp = await context.newCDPSession(page);
  const fingers = (n) => Array.from({length: n}, (_, i) => ({x: 40 + 70 * i, y: 150, id: i + 1}));
  const touch = async (type, points) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: points});
  const presses = async () => (await stats()).presses;
  const frames = async () => (await stats()).frames;
  let before = await presses();
  await touch('touchStart', fingers(2));  // two fingers in one event
  await until('two presses', async () => (await presses()) === before + 2);
  await touch('touchEnd', []);
  before = await presses();
  await touch('touchStart', fingers(5));  // a fifth finger gets no pointer
  const f = await frames();
  await until('a few frames', async () => (await frames()) > f + 3);
  assert.equal(await presses(), before + 4);
  await touch('touchEnd', []);
  await cdp.detach();
  assert.equal((await report()).screen, 'room0');
});

test('rotation: the screen stays whole, the bars move to the sides, the banner re-centres', async () => {
  await page.setViewportSize({width: PHONE.height, height: PHONE.width});
  await until('the landscape canvas', async () => (await stats()).pixel_w === PHONE.height * 2);
  await until('the banner to re-centre',
              async () => { const s = await stats(); return s.banner_x === (s.pixel_w - 320) / 2; });
  const img = await shot('title-landscape');
  const left = await toPage(0, 400), right = await toPage(480, 400);
  assert.ok(left.x > 250 && right.x < PHONE.height - 250, 'side bars');
  assertColour(img, left.x / 2, PHONE.width / 2, isBlack, 'left bar');
  assertColour(img, (right.x + PHONE.height) / 2, PHONE.width / 2, isBlack, 'right bar');
  assertNear(img, PHONE.height / 2, 12, 4, (c) => !isBlack(c), 'banner at the top centre');
  await page.setViewportSize(PHONE);
  await until('the portrait canvas', async () => (await stats()).pixel_w === PHONE.width * 2);
});

test('Play runs the tutorial to its halt; the red button lets it go on', async () => {
  await tapEntity('btn_play');
  await onScreen('room3');
  assert.equal((await report()).globals.Cancion, 100);
  const t0 = {t: Date.now(), s: await stats()};
  await page.waitForTimeout(2000);
  const t1 = {t: Date.now(), s: await stats()};
  figures.play_fps_ratio2 = +((t1.s.frames - t0.s.frames) * 1000 / (t1.t - t0.t)).toFixed(1);
  await until('the tutorial halt', async () => (await report()).globals.pause === 1, 30000);
  const img = await shot('tutorial-halt');
  // The lane-1 button at the near end of the neck shows red.
  const red = await toPage(96, 720);
  assertNear(img, red.x, red.y, 10, ([r, g, b]) => r > 150 && g < 90 && b < 90, 'red lane button');
  await tapEntity('Cilindro');
  await until('the tutorial to go on',
              async () => { const g = (await report()).globals; return g.pause === 0 && g.ContadorAciertos === 1; });
});

test("the phone's back button leaves the play, and the tutorial is recorded", async () => {
  await page.goBack();
  await onScreen('room0');
  // The progress file reached the browser's storage.
  await until('the storage to be written', () =>
    page.evaluate(() => Module.tfStorage.synced > 0 && !Module.tfStorage.busy && !Module.tfStorage.again));
  const progress = (await report()).progress;
  assert.equal(progress['tutorial/hecho'], 1, JSON.stringify(progress));
});

test('after a reload, Play opens song select', async () => {
  // From here on the page is drawn at pixel ratio 1 (a setting, stored): a quarter of the pixels
  // for the software renderer, so that the song below plays at its rate on a 2-core machine.
  figures.reload_ms = await open(page, base + '?seed=7&pixel_ratio=1');
  await tapToStart(page);
  await onScreen('room0');
  assert.equal((await stats()).pixel_ratio, 1);
  assert.equal((await report()).progress['tutorial/hecho'], 1);
  await tapEntity('btn_play');
  await onScreen('room1');
});

test('a song played with scripted taps: the hit count shown is the taps that hit', async () => {
  await tapEntity('FlechaDerecha');
  await onScreen('Menu2');
  await tapEntity('Miniatura12');
  await onScreen('room3');
  const song = (await report()).globals;
  assert.equal(song.Cancion, 12);
  // Both recordings began on the same output sample.
  const started = await until('the recordings to start', async () => {
    const s = await stats();
    return s.backing_start >= 0 && s.lead_start >= 0 && s;
  });
  assert.equal(started.backing_start, started.lead_start);

  // Tap the lane of each note once it is well inside its button's window (centre 648..792).
  const lanes = {Nota: 96, NotaTutorial: 96, Nota2: 240, Nota3: 384};
  const wanted = 20;
  let taps = 0;
  const tapped = new Set();  // lanes tapped at a note's position, until that note is gone
  const fps0 = {t: Date.now(), s: await stats()};
  while (taps < wanted) {
    const r = await report();
    assert.equal(r.screen, 'room3', `the song ended before the taps were done (${taps} taps, frame ${r.frames}, hits ${r.globals.ContadorAciertos}, now on ${r.screen})`);
    const notes = r.entities.filter((e) => lanes[e.type] !== undefined && e.visible);
    let fired = false;
    for (const n of notes) {
      if (n.y >= 680 && n.y <= 745 && !tapped.has(n.type)) {
        tapped.add(n.type);
        await tapUnits(lanes[n.type], 720);
        ++taps;
        fired = true;
        break;
      }
    }
    // A lane can be tapped again once no note of it is left in the window.
    for (const type of [...tapped]) {
      if (!notes.some((n) => n.type === type && n.y >= 640 && n.y <= 800)) tapped.delete(type);
    }
    if (!fired) await page.waitForTimeout(15);
  }
  const fps1 = {t: Date.now(), s: await stats()};
  const secs = (fps1.t - fps0.t) / 1000;
  figures.play_fps_ratio1 = +((fps1.s.frames - fps0.s.frames) / secs).toFixed(1);
  figures.display_callbacks_per_s = +((fps1.s.callbacks - fps0.s.callbacks) / secs).toFixed(1);
  figures.ms_per_frame = +((fps1.s.busy_ms - fps0.s.busy_ms) / (fps1.s.frames - fps0.s.frames)).toFixed(2);
  // The mixer's clock is the sound card's: Web Audio asked for a second's samples each second.
  const rate = (fps1.s.audio_frames - fps0.s.audio_frames) / secs;
  assert.ok(Math.abs(rate / fps1.s.sample_rate - 1) < 0.15, `${rate.toFixed(0)} samples/s`);
  await shot('song-play');
  const hits = (await report()).globals.ContadorAciertos;
  assert.equal(hits, taps, `${taps} taps, ${hits} hits`);
  figures.taps = taps;

  // Away from the page, the game and its sound stand still; back on it, they go on together.
  const lead = async () => (await report()).entities.filter((e) => e.type.startsWith('Nota')).reduce((a, e) => Math.max(a, e.y), -1e9);
  await setHidden(true);
  await until('the sound to stop', () => page.evaluate(() => Module.tfAudio.ctx.state === 'suspended'));
  const held = {s: await stats(), y: await lead()};
  await page.waitForTimeout(1000);
  const still = {s: await stats(), y: await lead()};
  assert.equal(still.s.frames, held.s.frames, 'no frames while hidden');
  assert.equal(still.s.audio_frames, held.s.audio_frames, 'no sound while hidden');
  assert.equal(still.y, held.y);
  await setHidden(false);
  await until('the sound to go on', () => page.evaluate(() => Module.tfAudio.ctx.state === 'running'));
  await until('frames', async () => (await stats()).frames > still.s.frames + 3);
  // The first frame back counts as one frame, not the second away: notes moved a few frames'
  // worth (10 units a frame at this song's speed), not a second's.
  const moved = (await lead()) - still.y;
  assert.ok(moved > 0 && moved < 150, `notes moved ${moved} units`);

  // The rest of the song passes untapped; its end (the backing track's) leads to the results.
  // Meanwhile the browser's storage fails: the new best does not reach it, and the stored
  // progress file stays as it was.
  await page.evaluate(() => {
    window.realGetDB = IDBFS.getDB;
    IDBFS.getDB = (name, callback) => callback(new Error('storage refused the write'));
  });
  await onScreen('RoomResumen', 150000);
  const g = (await report()).globals;
  assert.equal(g.ContadorAciertos, taps);
  await until('the failed write', () => page.evaluate(() => Module.tfStorage.failed > 0 && !Module.tfStorage.busy));
  assert.equal((await report()).progress['12/aciertos'], taps, 'the page itself has the new best');
  const other = await context.newPage();
  other.on('pageerror', (e) => pageErrors.push(e.message));
  await open(other, base + '?seed=9');
  await tapToStart(other);
  const stored = (await report(other)).progress;
  assert.equal(stored['tutorial/hecho'], 1, JSON.stringify(stored));
  assert.equal(stored['12/aciertos'], undefined, JSON.stringify(stored));
  await other.close();
  await page.evaluate(() => { IDBFS.getDB = window.realGetDB; });
  await until('the interstitial to close', async () => !(await stats()).interstitial_showing, 10000);
  // The results bar grows by 2 units a frame to 400 units x hits / notes.
  const bar = (await report()).entities.find((e) => e.type === 'Indicador');
  assert.ok(bar, 'results bar');
  const length = 400 / g.Notas * taps;
  assert.ok(Math.abs(bar.fields.avance2 - length) < 1e-6, `bar target ${bar.fields.avance2}`);
  await until('the bar to be grown', async () => {
    const b = (await report()).entities.find((e) => e.type === 'Indicador');
    return b.fields.inicio >= b.fields.avance2;
  });
  const img = await shot('results');
  // Filled in the menu colour from the bar's left end (x - 200) to the hit share, dark beyond.
  const colour = g.colorMenu, want = [colour & 255, (colour >> 8) & 255, (colour >> 16) & 255];
  const close = (c) => c.every((v, i) => Math.abs(v - want[i]) < 40);
  const left = bar.x - 200, mid = bar.y + 40;
  for (const u of [left + 4, left + length / 2, left + length - 4]) {
    const at = await toPage(u, mid);
    assertColour(img, at.x, at.y, close, `bar filled at ${u.toFixed(0)} units`);
  }
  for (const u of [left + length + 6, left + length + 60, left + 396]) {
    const at = await toPage(u, mid);
    assertColour(img, at.x, at.y, (c) => !close(c), `bar empty at ${u.toFixed(0)} units`);
  }
});

test('Cerrar ends the game with the thanks page', async () => {
  await tapEntity('Cerrar');
  await until('the thanks page', async () => (await pageState()).ended);
  assert.equal(await page.locator('#thanks').isVisible(), true);
  assert.equal(await page.locator('#canvas').isVisible(), false);
  const img = await shot('thanks');
  assertColour(img, 10, 10, isBlack, 'thanks page background');
});

test("the title screen's back key ends the game too", async () => {
  const p = await context.newPage();
  p.on('pageerror', (e) => pageErrors.push(e.message));
  await open(p, base + '?seed=8');
  await tapToStart(p);
  await onScreen('room0', 10000, p);
  await p.keyboard.press('Escape');
  await until('the thanks page', async () => (await pageState(p)).ended, 10000, p);
  assert.equal(await p.locator('#thanks').isVisible(), true);
  await p.close();
});

test('the pixel-ratio cap is a setting kept in the browser storage', async () => {
  const visit = async (query) => {
    const p = await context.newPage();
    p.on('pageerror', (e) => pageErrors.push(e.message));
    await open(p, base + query);
    await tapToStart(p);
    const s = await stats(p);
    await until('the storage to settle', () =>
      p.evaluate(() => !Module.tfStorage.busy && !Module.tfStorage.again), 10000, p);
    await p.close();
    return s;
  };
  // The reload above stored 1.
  const later = await visit('');
  assert.equal(later.pixel_ratio, 1);
  assert.equal(later.pixel_w, PHONE.width);
  assert.equal((await visit('?pixel_ratio=3')).pixel_w, PHONE.width * 3);
});

test('a lost GPU context brings the page back by a reload', async () => {
  const p = await context.newPage();
  p.on('pageerror', (e) => pageErrors.push(e.message));
  await open(p, base);
  await tapToStart(p);
  await p.evaluate(() => {
    window.beforeLoss = true;
    const lose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
    lose.loseContext();
    setTimeout(() => lose.restoreContext(), 200);
  });
  await until('the reload', () => p.evaluate(() => !window.beforeLoss && window.trifretPage && trifretPage.state().ready), 30000, p);
  await tapToStart(p);
  await onScreen('room0', 10000, p);
  await p.close();
});

test('without WebGL 2 the page says so instead of starting', async () => {
  const args = ['--disable-webgl'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const b = await chromium.launch({executablePath: findChromium(), args});
  try {
    const p = await b.newPage();
    await p.goto(base);
    await p.locator('#failure').waitFor({state: 'visible', timeout: 30000});
    assert.match(await p.locator('#failure-text').textContent(), /WebGL 2/);
    assert.equal(await p.locator('#overlay').isVisible(), false);
  } finally {
    await b.close();
  }
});

test('sound and picture: each start is heard when its discs say, the same on every start', async () => {
  // A fresh page for each start, so a fresh audio context. The recordings' first sample is heard
  // (by the context's own getOutputTimestamp) when the frame clock, from the frame that laid out
  // the chart, has run the chart's shift: from then on every onset meets its disc on the line.
  // Eight seconds on, the music is still where the frame clock says: a block the page's audio
  // callback delivered late (it runs on the page's busy thread) has been caught up.
  const offsets = [], later = [];
  let late = 0;
  for (let run = 0; run < 5; ++run) {
    const p = await context.newPage();
    p.on('pageerror', (e) => pageErrors.push(e.message));
    await open(p, base + '?seed=3&song=12');
    await tapToStart(p);
    const heardAt = (n) => p.evaluate((k) => Module.tfAudio.heardAt(k), n);
    const s = await until('the recordings to be heard', async (q) => {
      const st = await stats(q);
      if (st.backing_start < 0 || st.chart_origin_ms < 0) return false;
      const heard = await heardAt(st.backing_start + st.output_delay);
      return heard !== null && {...st, heard};
    }, 20000, p);
    offsets.push(s.heard - s.chart_origin_ms);
    // The part of the backing track the mixer has come to, and when it is heard.
    const at8 = await until('eight seconds of the song', async () => {
      const st = await stats(p);
      if (st.backing_played_s < 8) return false;
      const heard = await heardAt(st.audio_frames + st.output_delay);
      return heard !== null && {...st, heard};
    }, 20000, p);
    later.push(at8.heard - at8.backing_played_s * 1000 - s.chart_origin_ms);
    late += (await stats(p)).late_calls;
    figures.audio_lead_ms = s.lead_ms;
    await p.close();
  }
  const sorted = [...offsets].sort((a, b) => a - b), median = sorted[2];
  figures.disc_to_onset_ms = offsets.map((v) => +v.toFixed(2));
  figures.disc_to_onset_8s_ms = later.map((v) => +v.toFixed(2));
  figures.disc_to_onset_median_ms = +median.toFixed(2);
  figures.disc_to_onset_spread_ms = +(sorted[4] - sorted[0]).toFixed(2);
  figures.late_calls = late;
  // A busy machine may make one page's start late; the rest must agree to within 3 ms.
  assert.ok(Math.abs(median) < 5, `median ${median.toFixed(1)} ms`);
  assert.ok(offsets.filter((v) => Math.abs(v - median) < 3).length >= 4, `offsets ${figures.disc_to_onset_ms} ms`);
  // Later the mixer follows the frame clock; the page's own callback may just have delivered a
  // block late or twice over (1024 frames, 23 ms), which the next one puts right.
  assert.ok(later.filter((v) => Math.abs(v - median) < 30).length >= 4, `eight seconds on ${figures.disc_to_onset_8s_ms} ms`);
});

test('keys play the lanes, P pauses, the window losing focus pauses, a tap goes on', async () => {
  const p = await context.newPage();
  p.on('pageerror', (e) => pageErrors.push(e.message));
  await open(p, base + '?song=12&seed=4&pixel_ratio=1');
  await tapToStart(p);
  await onScreen('room3', 20000, p);
  const keyOf = {Nota: 'f', Nota2: 'g', Nota3: 'h'};
  const pausa = async () => (await report(p)).entities.find((e) => e.type === 'Pausa').fields.estado;
  // Press the lane's key of each note once it is well inside its button's window.
  const wanted = 6;
  let presses = 0;
  const pressed = new Set();
  while (presses < wanted) {
    const r = await report(p);
    assert.equal(r.screen, 'room3', `the song ended before the presses were done (${presses})`);
    const notes = r.entities.filter((e) => keyOf[e.type] && e.visible);
    const due = notes.find((n) => n.y >= 680 && n.y <= 745 && !pressed.has(n.type));
    if (due) {
      pressed.add(due.type);
      await p.keyboard.down(keyOf[due.type]);
      await p.waitForTimeout(60);
      await p.keyboard.up(keyOf[due.type]);
      ++presses;
    } else {
      await p.waitForTimeout(15);
    }
    for (const type of [...pressed]) {
      if (!notes.some((n) => n.type === type && n.y >= 640 && n.y <= 800)) pressed.delete(type);
    }
  }
  assert.equal((await report(p)).globals.ContadorAciertos, presses);

  const lead = async () => (await report(p)).entities.filter((e) => keyOf[e.type]).reduce((a, e) => Math.max(a, e.y), -1e9);
  await p.keyboard.press('p');
  await until('the pause', async () => (await pausa()) === 1, 10000, p);
  const held = {y: await lead(), frames: (await stats(p)).frames};
  await p.waitForTimeout(700);
  assert.equal(await lead(), held.y, 'the notes stand still');
  assert.ok((await stats(p)).frames > held.frames + 3, 'the game goes on drawing');
  await shot('paused', p);
  await p.keyboard.press('p');
  await until('the count-in', async () => (await pausa()) === 2, 10000, p);
  await until('the play again', async () => (await pausa()) === 0, 10000, p);
  await until('the notes to move', async () => (await lead()) > held.y, 10000, p);

  await p.evaluate(() => window.dispatchEvent(new Event('blur')));
  await until('the pause on the lost focus', async () => (await pausa()) === 1, 10000, p);
  await tapUnits(240, 400, p);
  await until('the play again', async () => (await pausa()) === 0, 10000, p);
  assert.equal((await report(p)).globals.ContadorAciertos, presses, 'the tap that went on hit nothing');
  await p.close();
});

test('no script errors on the way', () => {
  assert.deepEqual(pageErrors, []);
});

test('download size', () => {
  let raw = 0, gz = 0;
  for (const f of readdirSync(webDir)) {
    const data = readFileSync(join(webDir, f));
    raw += data.length;
    gz += gzipSync(data, {level: 9}).length;
    figures[`gzip_${f}`] = gzipSync(data, {level: 9}).length;
  }
  figures.total_bytes = raw;
  figures.total_gzip_bytes = gz;
  assert.ok(gz > 0);
});
