// The browser build in Debian's chromium, as a phone: a 390 x 844 touch screen at pixel ratio 3.
// One player's visit from start to end: sound unlocked by a tap, the tutorial played to its halt
// and the red button tapped, the play left by the phone's back button, a reload that finds the
// tutorial recorded, a song played with scripted taps, its results, rotation, and the game's end;
// then a song played by keys and paused. Then the phone as phones are used: the game opened
// offline, a new build taking over, a first visit over a slow link (the core first, each song's
// recordings when it is chosen), downloads that fail, plain http from a computer on the network,
// and a notch.
//
//   node --test browser_test.mjs        (TRIFRET_WEB_DIR: the built page, default build-web/web)
//
// Chromium is the one on PATH (or CHROMIUM); playwright-core downloads no browser of its own.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync, mkdirSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {gzipSync, inflateSync} from 'node:zlib';
import {chromium} from 'playwright-core';
import {serve} from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.TRIFRET_WEB_DIR || join(here, '../../../build-web/web'));
const shotDir = resolve(process.env.TRIFRET_SHOTS_DIR || join(webDir, '../browser-test'));
const PHONE = {width: 390, height: 844};
// A name for this computer as a phone on its network would reach it: plain http, not a secure
// context (localhost is one).
const LAN_HOST = 'trifret-lan.test';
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

let server, browser, context, page, base, lanBase;
const figures = {};
const pageErrors = [];

// A phone's browser context. Headless chromium lets any page start sound, whatever
// --autoplay-policy says. Phones do not: a new context stays suspended, and resume() works only
// while the page has a fresh touch, click or key. So it is here too.
async function phoneContext() {
  const c = await browser.newContext({
    viewport: PHONE, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
  });
  await c.addInitScript(() => {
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
  return c;
}

async function phonePage(c = context) {
  const p = await c.newPage();
  p.on('pageerror', (e) => pageErrors.push(e.message));
  return p;
}

before(async () => {
  server = await serve(webDir, 0);
  base = `http://127.0.0.1:${server.address().port}/`;
  lanBase = `http://${LAN_HOST}:${server.address().port}/`;
  const args = [`--host-resolver-rules=MAP ${LAN_HOST} 127.0.0.1`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({executablePath: findChromium(), args});
  context = await phoneContext();
  page = await phonePage();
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

// The song's two recordings have begun, both on the same output sample; the page's figures then.
async function recordingsStarted(p = page, ms = 20000) {
  const s = await until('the recordings to start', async () => {
    const t = await stats(p);
    return t.backing_start >= 0 && t.lead_start >= 0 && t;
  }, ms, p);
  assert.equal(s.backing_start, s.lead_start);
  return s;
}

// ---- Where things are: screen units to CSS pixels through the letterbox ----

async function toPage(x, y, p = page) {
  const s = await stats(p);
  const css = await p.evaluate(() => [innerWidth, innerHeight]);
  return {
    x: (s.view_x + x * s.view_w / DESIGN_W) * css[0] / s.pixel_w,
    y: (s.view_y + y * s.view_h / DESIGN_H) * css[1] / s.pixel_h,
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
const close = (want, tol = 24) => (c) => c.every((v, i) => Math.abs(v - want[i]) <= tol);
// A hue of the play screen's background: one channel high, one low.
const saturated = (c) => Math.max(...c) - Math.min(...c) > 100;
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
  // localhost is a secure context: the sound goes through the AudioWorklet.
  assert.equal(await page.evaluate(() => window.isSecureContext), true);
  assert.equal(s.audio_worklet, true);
  figures.audio_path_localhost = await page.evaluate(() => Module.tfAudio.path);
});

// Where the design screen's picture begins and ends on the page, in CSS pixels.
async function designEdges(p = page) {
  const a = await toPage(0, 0, p), b = await toPage(480, 800, p);
  return {left: a.x, top: a.y, right: b.x, bottom: b.y};
}

test('title screen: the bars carry the backdrop on, the banner is 320 x 50 CSS pixels at the top', async () => {
  await until('the banner', async () => (await stats()).banner_shown);
  const t0 = {t: Date.now(), s: await stats()};
  await page.waitForTimeout(3000);
  const t1 = {t: Date.now(), s: await stats()};
  figures.title_fps_ratio2 = +((t1.s.frames - t0.s.frames) * 1000 / (t1.t - t0.t)).toFixed(1);
  const s = await stats();
  // 320 x 50 points, whatever the pixel ratio: its smallest text (12 at 320 wide) is 12 CSS px.
  assert.equal(s.banner_w, 320 * s.pixel_ratio);
  assert.equal(s.banner_x, (s.pixel_w - s.banner_w) / 2);
  figures.banner_css_width = s.banner_w / s.pixel_ratio;
  figures.banner_small_text_css_px = 12 * figures.banner_css_width / 320;
  const img = await shot('title');
  const e = await designEdges();
  assert.ok(e.top > 80 && PHONE.height - e.bottom > 80, 'bars above and below');
  figures.bar_share_portrait = +(1 - (e.bottom - e.top) * (e.right - e.left) / (PHONE.width * PHONE.height)).toFixed(3);
  // Not black: the backdrop's top row drawn out upwards, its bottom row downwards.
  const inside = img.at(20, e.top + 1), insideBottom = img.at(PHONE.width / 2, e.bottom - 2);
  assert.ok(!isBlack(inside), `the backdrop's top edge is rgb(${inside})`);
  assertColour(img, 20, e.top / 2, close(inside), 'top bar left of the banner');
  assertColour(img, PHONE.width - 20, e.top / 2, close(img.at(PHONE.width - 20, e.top + 1)), 'top bar right of the banner');
  assertColour(img, PHONE.width / 2, (e.bottom + PHONE.height) / 2, close(insideBottom), 'bottom bar');
  // The banner: its yellow frame 160 CSS pixels either side of the middle, the bar beyond.
  const yellow = ([r, g, b]) => r > 200 && g > 160 && b < 90;
  assertNear(img, PHONE.width / 2 - 159, 25, 2, yellow, "the banner's left edge");
  assertNear(img, PHONE.width / 2 + 159, 25, 2, yellow, "the banner's right edge");
  assertNear(img, PHONE.width / 2, 1, 2, yellow, "the banner's top edge");
  assertColour(img, PHONE.width / 2 - 166, 25, close(img.at(PHONE.width / 2 - 166, e.top + 1)), 'left of the banner');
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

test('rotation: the screen stays whole, the bars move to the sides, a hint says to turn back', async () => {
  assert.equal(await page.locator('#turn').isVisible(), false);
  await page.setViewportSize({width: PHONE.height, height: PHONE.width});
  await until('the landscape canvas', async () => (await stats()).pixel_w === PHONE.height * 2);
  await until('the banner to re-centre',
              async () => { const s = await stats(); return s.banner_x === (s.pixel_w - s.banner_w) / 2; });
  assert.equal(await page.locator('#turn').isVisible(), true);
  assert.match(await page.locator('#turn').textContent(), /Turn your phone/);
  const img = await shot('title-landscape');
  const e = await designEdges();
  assert.ok(e.left > 250 && e.right < PHONE.height - 250, 'side bars');
  // The side bars carry the backdrop's side columns on.
  const y = PHONE.width * 0.7;
  assertColour(img, e.left / 2, y, close(img.at(e.left + 1, y)), 'left bar');
  assertColour(img, (e.right + PHONE.height) / 2, y, close(img.at(e.right - 2, y)), 'right bar');
  assert.ok(!isBlack(img.at(e.left / 2, y)), 'left bar not black');
  assertNear(img, PHONE.height / 2, 12, 4, (c) => !isBlack(c), 'banner at the top centre');
  // The hint lies over the middle of the game; touches go through it to the game.
  const hint = await page.locator('#turn').boundingBox();
  assert.ok(hint.x < PHONE.height / 2 && hint.x + hint.width > PHONE.height / 2, 'hint in the middle');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('turn')).pointerEvents), 'none');
  await page.setViewportSize(PHONE);
  await until('the portrait canvas', async () => (await stats()).pixel_w === PHONE.width * 2);
  assert.equal(await page.locator('#turn').isVisible(), false);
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
  // The bars show the play screen's background hue, as the picture's own background does.
  const e = await designEdges();
  assertColour(img, 10, e.top / 2, saturated, 'top bar in the background hue');
  assertColour(img, 10, (e.bottom + PHONE.height) / 2, saturated, 'bottom bar in the background hue');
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
  const started = await recordingsStarted();
  const underrunsBefore = started.underruns;

  // Tap the lane of each note once it is well inside its button's window (centre 643..787).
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
  // The whole song went out without the sound card finding the ring short once.
  figures.underruns_full_song = (await stats()).underruns - underrunsBefore;
  figures.audio_queued_frames = (await stats()).audio_queued;
  assert.equal(figures.underruns_full_song, 0);
  const g = (await report()).globals;
  assert.equal(g.ContadorAciertos, taps);
  await until('the failed write', () => page.evaluate(() => Module.tfStorage.failed > 0 && !Module.tfStorage.busy));
  assert.equal((await report()).progress['12/aciertos'], taps, 'the page itself has the new best');
  const other = await phonePage();
  await open(other, base + '?seed=9');
  await tapToStart(other);
  const stored = (await report(other)).progress;
  assert.equal(stored['tutorial/hecho'], 1, JSON.stringify(stored));
  assert.equal(stored['12/aciertos'], undefined, JSON.stringify(stored));
  await other.close();
  await page.evaluate(() => { IDBFS.getDB = window.realGetDB; });
  // The interstitial comes once the results bar has grown, and goes three seconds later.
  await until('the interstitial to come and go', async () =>
    (await report()).entities.some((e) => e.type === 'Crear_Inter') &&
    !(await stats()).interstitial_showing, 15000);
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

// ---- Offline, and a new build ----

// Through song select to a song's thumbnail on the second page, with the tutorial done.
async function chooseSong(p, thumbnail, page2) {
  await tapEntity('btn_play', p);
  await onScreen('room1', 10000, p);
  if (page2) {
    await tapEntity('FlechaDerecha', p);
    await onScreen('Menu2', 10000, p);
  }
  await tapEntity(thumbnail, p);
}

const cacheNames = (p) => p.evaluate(() => caches.keys());
const keptSounds = (p) => p.evaluate(async () => (await (await caches.open('trifret-sounds')).keys()).length);
const workerInControl = (p) => p.evaluate(() => !!navigator.serviceWorker.controller);

test('offline after the first visit: the game opens and plays a song it has played before', async () => {
  // The visit above put the core in the worker's cache and every recording it loaded in the
  // page's; the song played above (12) is among them.
  await until('the worker', () => workerInControl(page).catch(() => false), 10000);
  assert.ok((await keptSounds(page)) >= 2);
  await context.setOffline(true);
  try {
    const p = await phonePage();
    await open(p, base + '?seed=5');
    await tapToStart(p);
    await onScreen('room0', 10000, p);
    const t0 = Date.now();
    await chooseSong(p, 'Miniatura12', true);
    await onScreen('room3', 10000, p);
    figures.offline_song_start_ms = Date.now() - t0;
    const s0 = await recordingsStarted(p, 10000);
    await p.waitForTimeout(1000);
    const s1 = await stats(p);
    assert.ok(s1.audio_frames > s0.audio_frames + s1.sample_rate / 2, 'the song sounds');
    assert.equal((await report(p)).screen, 'room3', 'the backing track plays on');
    const loads = await p.evaluate(() => Module.tfSounds.state().counters);
    assert.equal(loads.failed, 0, JSON.stringify(loads));
    assert.ok(loads.cached >= 2, JSON.stringify(loads));
    figures.offline_replay = true;
    await p.keyboard.press('Escape');
    await onScreen('room0', 10000, p);
    await p.close();
  } finally {
    await context.setOffline(false);
  }
});

test('a new build served replaces the cached one, keeping the recordings it still names', async () => {
  // A second build: this one with a changed page, and the worker the build makes for it.
  const next = mkdtempSync(join(tmpdir(), 'trifret-next-build-'));
  cpSync(webDir, next, {recursive: true});
  // It no longer has song 12's lead recording (which the visit above kept).
  const dropped = readdirSync(join(next, 'sounds')).find((f) => f.startsWith('slot27.'));
  rmSync(join(next, 'sounds', dropped));
  const html = readFileSync(join(next, 'index.html'), 'utf8');
  writeFileSync(join(next, 'index.html'), html.replace('<head>', '<head>\n<meta name="trifret-test-build" content="next">'));
  const core = JSON.parse(/const CORE = (\[[^\]]*\]);/.exec(readFileSync(join(webDir, 'sw.js'), 'utf8'))[1]).filter((f) => f !== './');
  execFileSync('cmake', ['-DSTEP=worker', `-DWEB_DIR=${next}`, `-DTEMPLATE=${join(here, '../sw.js')}`,
                         `-DCORE=${core.join(';')}`, '-P', join(here, '../package.cmake')]);
  const build = (dir) => /const BUILD = '([0-9a-f]+)'/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1];
  const [oldBuild, newBuild] = [build(webDir), build(next)];
  assert.notEqual(oldBuild, newBuild);
  const marked = (p) => p.evaluate(() => !!document.querySelector('meta[name="trifret-test-build"]'));
  const p = await phonePage();
  try {
    assert.deepEqual((await cacheNames(page)).filter((n) => n.startsWith('trifret-core-')), [`trifret-core-${oldBuild}`]);
    const sounds = await keptSounds(page);
    server.root = next;
    // The visit after the new build went up: still the old page, from the cache, while the
    // browser fetches the new worker, which takes over once it has the new core.
    await open(p, base + '?seed=6');
    assert.equal(await marked(p), false);
    await until('the new build to take over', async () => {
      const names = await cacheNames(p);
      return names.includes(`trifret-core-${newBuild}`) && !names.includes(`trifret-core-${oldBuild}`);
    }, 30000, p);
    assert.equal(await keptSounds(p), sounds - 1, 'the recordings the new build names stay, the other goes');
    assert.equal(await p.evaluate(async (f) => !!(await (await caches.open('trifret-sounds')).match('sounds/' + f)), dropped), false);
    await open(p, base + '?seed=6');
    assert.equal(await marked(p), true, 'the new page');
    // And it is the one kept for offline.
    await context.setOffline(true);
    try {
      await open(p, base + '?seed=6');
      assert.equal(await marked(p), true, 'the new page, offline');
      await tapToStart(p);
      await onScreen('room0', 10000, p);
    } finally {
      await context.setOffline(false);
    }
    figures.new_build_replaced_cache = true;
  } finally {
    server.root = webDir;
    await p.close();
    rmSync(next, {recursive: true, force: true});
  }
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

// ---- A first visit over a phone's link, and downloads that fail ----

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

test('first visit on a 12 Mbit/s, 60 ms link: "Tap to start" after the core; a song loads when chosen', async () => {
  const c = await phoneContext();
  const p = await phonePage(c);
  try {
    const net = await watchNetwork(c, p, {latency: 60, downloadThroughput: 12e6 / 8, uploadThroughput: 12e6 / 8});
    const t0 = Date.now();
    await p.goto(base + '?seed=3');
    await until('"Tap to start"', async () => (await p.locator('#status').textContent()) === 'Tap to start', 60000, p);
    figures.first_load_ms = Date.now() - t0;
    figures.first_load_bytes = net.bytes;
    assert.deepEqual(net.requests.filter((r) => r.path.includes('/sounds/')), [], 'no recording before the tap');
    assert.ok(net.bytes <= 2e6, `${net.bytes} bytes`);
    assert.ok(figures.first_load_ms <= 3000, `${figures.first_load_ms} ms`);

    await tapToStart(p);
    await onScreen('room0', 10000, p);
    // On the title screen the tutorial's recordings come first: Play leads to it.
    await until('a recording in the background', async () => net.requests.some((r) => r.path.includes('/sounds/')), 10000, p);
    const firstFetched = net.requests.find((r) => r.path.includes('/sounds/')).path;
    assert.match(firstFetched, /slot1[12]\./);
    // The tutorial left by the back key counts as played: Play leads to song select from then on.
    await tapEntity('btn_play', p);
    await onScreen('room3', 30000, p);
    await p.keyboard.press('Escape');
    await onScreen('room0', 10000, p);

    // Song 6 (bottom right of page 1; 3.1 MB) is chosen before the background got to it.
    await tapEntity('btn_play', p);
    await onScreen('room1', 10000, p);
    const before = await p.evaluate(() => Module.tfSounds.state().files);
    assert.notEqual(before['slot14.ogg'], 'ready');
    const bytes0 = net.bytes;
    const t1 = Date.now();
    await tapEntity('Miniatura6', p);
    await until('the wait', async () => (await stats(p)).waiting, 5000, p);
    await until('the ring to fill a little', () => p.evaluate(() => Module.tfSounds.wait().got > 0), 10000, p);
    assert.equal(await p.locator('#wait').isVisible(), true);
    assert.equal(await p.locator('#ring').isVisible(), true);
    // The chosen song has the link to itself: what the background had under way has stopped.
    const loading = Object.entries(await p.evaluate(() => Module.tfSounds.state().files))
        .filter(([, state]) => state === 'loading').map(([name]) => name).sort();
    assert.deepEqual(loading, ['slot14.ogg', 'slot15.ogg']);
    await shot('song-wait', p);
    // Meanwhile the page it was chosen on stands still, and the play screen is not entered.
    assert.equal((await report(p)).screen, 'room1');
    await onScreen('room3', 60000, p);
    figures.song_load_ms = Date.now() - t1;
    figures.song_load_bytes = net.bytes - bytes0;
    assert.equal(await p.locator('#wait').isVisible(), false);
    await recordingsStarted(p, 10000);
    // During play nothing new is fetched.
    const playFrom = Date.now();
    await p.waitForTimeout(2500);
    assert.deepEqual(net.requests.filter((r) => r.at > playFrom && r.path.includes('/sounds/')), []);

    // Played once, it starts at once the next time.
    await p.keyboard.press('Escape');
    await onScreen('room0', 10000, p);
    const waits = (await stats(p)).waits;
    await chooseSong(p, 'Miniatura6', false);
    await onScreen('room3', 10000, p);
    assert.equal((await stats(p)).waits, waits, 'no wait the second time');
    // And the other songs came in the background while the player was on the menus.
    await p.keyboard.press('Escape');
    await onScreen('room0', 10000, p);
    figures.recordings_in_background_after_visit = Object.values(await p.evaluate(() => Module.tfSounds.state().files)).filter((s) => s === 'ready').length;
  } finally {
    await c.close();
  }
});

test('a failed or cut download: a message, retry or back, never a play without its backing', async () => {
  const c = await phoneContext();
  try {
    // A song each, so that no case finds its recordings kept by the one before.
    const cases = [
      {fault: 'cut', song: 10, file: 'slot22', then: 'retry', why: /network error/},
      {fault: 'refuse', song: 11, file: 'slot10', then: 'back', why: /404/},
      {fault: 'short', song: 9, file: 'slot19', then: 'retry', why: /cut short/},
      {fault: 'stall', song: 8, file: 'slot20', then: 'back', why: /stalled/},
    ];
    for (const k of cases) {
      const p = await phonePage(c);
      const url = '/sounds/' + readdirSync(join(webDir, 'sounds')).find((f) => f.startsWith(k.file + '.'));
      server.faults[url] = k.fault;
      try {
        // ?song=N starts the song at once, as a thumbnail would. What an earlier case's page
        // fetched in the background is forgotten first.
        await open(p, base + `?seed=2&song=${k.song}`);
        await p.evaluate(() => caches.delete('trifret-sounds'));
        await tapToStart(p);
        // A stalled download is given up after 15 seconds without a byte.
        await until('the failure', () => p.evaluate(() => !!Module.tfSounds.wait().error), 40000, p);
        await until('the message', () => p.locator('#wait-failed').isVisible(), 5000, p);
        assert.match(await p.locator('#wait-text').textContent(), /could not be loaded/);
        assert.match(await p.locator('#wait-text').textContent(), k.why);
        await shot(`wait-failed-${k.fault}`, p);
        // Never a play without its backing: the play screen waits, no recording started.
        const s = await stats(p);
        assert.equal(s.waiting, true);
        assert.equal((await report(p)).screen, 'room0');
        assert.equal(s.backing_start, -1);
        assert.equal(await p.evaluate((f) => FS.analyzePath(`/assets/sounds/${f}.ogg`).exists, k.file), false,
                     'nothing of the failed download is left');
        delete server.faults[url];
        if (k.then === 'retry') {
          await p.locator('#retry').click();
          await onScreen('room3', 30000, p);
          await recordingsStarted(p, 10000);
        } else {
          await p.locator('#wait-back').click();
          await until('the wait called off', async () => !(await stats(p)).waiting, 10000, p);
          assert.equal(await p.locator('#wait').isVisible(), false);
          // The title screen goes on, drawn as a menu again.
          const f = (await stats(p)).frames;
          await until('frames', async () => (await stats(p)).frames > f + 5, 10000, p);
          const r = await report(p);
          assert.equal(r.screen, 'room0');
          assert.equal(r.globals.Room, 'Inicio');
          const img = await shot('wait-called-off', p);
          const play = await centreOf('btn_play', p);
          const at = await toPage(play.x, play.y, p);
          assertNear(img, at.x - 40, at.y, 6, ([r, g, b]) => r > 180 && g < 120 && b < 120, 'Play button');
        }
      } finally {
        delete server.faults[url];
        await p.close();
      }
    }

    // A recording that failed in the background is fetched again when its song is chosen.
    const p = await phonePage(c);
    const url = '/sounds/' + readdirSync(join(webDir, 'sounds')).find((f) => f.startsWith('slot11.'));
    server.faults[url] = 'refuse';
    try {
      await open(p, base + '?seed=2');
      await p.evaluate(() => caches.delete('trifret-sounds'));
      await tapToStart(p);
      await onScreen('room0', 10000, p);
      // The title screen fetches the tutorial's recordings first.
      await until('the failure in the background', () => p.evaluate(() => Module.tfSounds.state().files['slot11.ogg'] === 'failed'), 10000, p);
      delete server.faults[url];
      await tapEntity('btn_play', p);
      await onScreen('room3', 10000, p);
      assert.equal(await p.locator('#wait-failed').isVisible(), false);
    } finally {
      delete server.faults[url];
      await p.close();
    }
  } finally {
    await c.close();
  }
});

test('plain http from a computer on the network: the older audio node, no offline copy, the game plays', async () => {
  const c = await phoneContext();
  const p = await phonePage(c);
  try {
    await open(p, lanBase + '?seed=4&song=12');
    assert.equal(await p.evaluate(() => window.isSecureContext), false);
    assert.equal(await p.evaluate(() => 'serviceWorker' in navigator), false);
    assert.equal(await p.evaluate(() => Module.tfAudio.path), 'script');
    await tapToStart(p);
    await onScreen('room3', 30000, p);
    const s0 = await recordingsStarted(p, 10000);
    assert.equal(s0.audio_worklet, false);
    await p.waitForTimeout(2000);
    const s1 = await stats(p);
    assert.ok(s1.audio_frames > s0.audio_frames + s1.sample_rate, 'the song sounds');
    figures.lan_audio_path = 'script';
    figures.lan_late_blocks_2s = s1.underruns - s0.underruns;
  } finally {
    await c.close();
  }
});

test("a notch: the game's picture and the banner keep to the safe area, the bars fill the rest", async () => {
  const p = await phonePage();
  try {
    const cdp = await context.newCDPSession(p);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: {top: 47, bottom: 34, left: 0, right: 0}});
    await open(p, base + '?seed=11');
    await tapToStart(p);
    await onScreen('room0', 10000, p);
    await until('the banner', async () => (await stats(p)).banner_shown, 10000, p);
    const s = await stats(p);
    const e = await designEdges(p);
    assert.ok(e.top >= 47 - 0.5 && PHONE.height - e.bottom >= 34 - 0.5, JSON.stringify(e));
    // The screen is as wide as before (the height was not what limited it), centred in the safe part.
    assert.equal(s.view_w, PHONE.width * s.pixel_ratio);
    assert.ok(Math.abs((e.top - 47) - (PHONE.height - 34 - e.bottom)) <= 1, JSON.stringify(e));
    const img = await shot('notch', p);
    // The banner hangs from the safe area's top edge, not under the notch.
    const yellow = ([r, g, b]) => r > 200 && g > 160 && b < 90;
    assertNear(img, PHONE.width / 2, 48, 2, yellow, "the banner's top edge below the notch");
    assertColour(img, PHONE.width / 2, 20, (c) => !yellow(c), 'nothing of the banner under the notch');
    assertColour(img, PHONE.width / 2, 20, close(img.at(PHONE.width / 2, e.top + 1), 40), 'the bar under the notch');
    // Taps still land where they are aimed.
    await tapEntity('btn_play', p);
    await until('song select or the tutorial', async () => ['room1', 'room3'].includes((await report(p)).screen), 10000, p);
    await cdp.detach();
  } finally {
    await p.close();
  }
});

// Sound and picture, on both of the page's sound paths: the AudioWorklet (localhost, a secure
// context) and the older ScriptProcessorNode (plain http from the network). Every start here waits
// on the way into the play screen for its recordings (the song is started before the first frame,
// its recordings not yet in the page's files), so the held entry is measured too.
test('sound and picture: each start is heard when its discs say, the same on every start', async () => {
  // A fresh page for each start, so a fresh audio context. The recordings' first sample is heard
  // (by the context's own getOutputTimestamp) when the frame clock, from the frame that laid out
  // the chart, has run the chart's shift: from then on every onset meets its disc on the line.
  // Eight seconds on, the music is still where the frame clock says: a block the page's audio
  // callback delivered late (it runs on the page's busy thread) has been caught up.
  const lan = await phoneContext();
  try {
    for (const path of [{name: 'worklet', c: context, base}, {name: 'script', c: lan, base: lanBase}]) {
      const offsets = [], later = [];
      let late = 0, waits = 0;
      for (let run = 0; run < 5; ++run) {
        const p = await phonePage(path.c);
        await open(p, path.base + '?seed=3&song=12');
        await tapToStart(p);
        assert.equal(await p.evaluate(() => Module.tfAudio.path), path.name);
        const heardAt = (n) => p.evaluate((k) => Module.tfAudio.heardAt(k), n);
        const s = await until('the recordings to be heard', async (q) => {
          const st = await stats(q);
          if (st.backing_start < 0 || st.chart_origin_ms < 0) return false;
          const heard = await heardAt(st.backing_start + st.output_delay);
          return heard !== null && {...st, heard};
        }, 20000, p);
        offsets.push(s.heard - s.chart_origin_ms);
        waits += s.waits;
        // The part of the backing track the mixer has come to, and when it is heard.
        const at8 = await until('eight seconds of the song', async () => {
          const st = await stats(p);
          if (st.backing_played_s < 8) return false;
          const heard = await heardAt(st.audio_frames + st.output_delay);
          return heard !== null && {...st, heard};
        }, 20000, p);
        later.push(at8.heard - at8.backing_played_s * 1000 - s.chart_origin_ms);
        late += (await stats(p)).late_calls;
        figures[`audio_lead_ms_${path.name}`] = s.lead_ms;
        await p.close();
      }
      assert.equal(waits, 5, 'every start waited for its recordings');
      const sorted = [...offsets].sort((a, b) => a - b), median = sorted[2];
      figures[`disc_to_onset_ms_${path.name}`] = offsets.map((v) => +v.toFixed(2));
      figures[`disc_to_onset_8s_ms_${path.name}`] = later.map((v) => +v.toFixed(2));
      figures[`disc_to_onset_median_ms_${path.name}`] = +median.toFixed(2);
      figures[`disc_to_onset_spread_ms_${path.name}`] = +(sorted[4] - sorted[0]).toFixed(2);
      figures[`late_calls_${path.name}`] = late;
      // A busy machine may make one page's start late; the rest must agree to within 3 ms, far
      // less than a block (512 frames, 10.7 ms, on the worklet's path; 1024 on the other).
      assert.ok(Math.abs(median) < 5, `${path.name}: median ${median.toFixed(1)} ms`);
      assert.ok(offsets.filter((v) => Math.abs(v - median) < 3).length >= 4, `${path.name}: offsets ${offsets} ms`);
      // Later the mixer follows the frame clock; the page's own callback may just have delivered
      // a block late or twice over (up to 1024 frames, 23 ms), which the next one puts right.
      assert.ok(later.filter((v) => Math.abs(v - median) < 30).length >= 4, `${path.name}: eight seconds on ${later} ms`);
    }
  } finally {
    await lan.close();
  }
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

test('download size: the core, and the recordings beside it', () => {
  let raw = 0, gz = 0;
  for (const f of readdirSync(webDir)) {
    if (statSync(join(webDir, f)).isDirectory()) continue;
    const data = readFileSync(join(webDir, f));
    raw += data.length;
    gz += gzipSync(data, {level: 9}).length;
    figures[`gzip_${f}`] = gzipSync(data, {level: 9}).length;
  }
  figures.core_bytes = raw;
  figures.core_gzip_bytes = gz;
  let recordings = 0;
  const names = readdirSync(join(webDir, 'sounds'));
  for (const f of names) recordings += statSync(join(webDir, 'sounds', f)).size;
  figures.recordings = names.length;
  figures.recordings_bytes = recordings;
  assert.equal(names.length, 26);
  assert.ok(gz <= 2e6, `${gz} bytes`);
});
