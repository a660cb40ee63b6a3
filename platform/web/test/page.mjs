// What every browser check shares: Debian's chromium started for one check, the built page served
// on loopback, a phone's browser context (390 x 844 touch screen at pixel ratio 3, sound locked
// until a gesture), and helpers that ask the page what it shows and tap it through the letterbox.
//
// Every call into the browser has its own time limit (TRIFRET_CALL_TIMEOUT_MS, default 20 s; a
// call given a timeout of its own gets that and 5 s more): a page whose thread hangs fails the
// check that asked, with the call named, instead of holding the whole run until ctest gives up.
//
// Settings, from the environment:
//   TRIFRET_WEB_DIR        the built page (default build-web/web)
//   TRIFRET_SHOTS_DIR      where screenshots and figures go (default beside the page)
//   CHROMIUM               the browser (default: chromium or chromium-browser on PATH)
//   TRIFRET_CPU_THROTTLE   slow every phone page's CPU this many times (CDP), as a cheap phone
//   TRIFRET_CALL_TIMEOUT_MS
//
// A check is one file in checks/, run by itself: `node checks/NAME.mjs` (ctest: browser-NAME).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync, readdirSync, writeFileSync} from 'node:fs';
import {basename, dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {inflateSync} from 'node:zlib';
import {chromium} from 'playwright-core';
import {serve} from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const webDir = resolve(process.env.TRIFRET_WEB_DIR || join(here, '../../../build-web/web'));
export const shotDir = resolve(process.env.TRIFRET_SHOTS_DIR || join(webDir, '../browser-test'));
export const PHONE = {width: 390, height: 844};
export const DESIGN_W = 480, DESIGN_H = 800;
// A name for this computer as a phone on its network would reach it: plain http, not a secure
// context (localhost is one).
export const LAN_HOST = 'trifret-lan.test';
export const CALL_MS = Number(process.env.TRIFRET_CALL_TIMEOUT_MS || 20000);
const NAVIGATION_MS = 60000;
export const THROTTLE = Number(process.env.TRIFRET_CPU_THROTTLE || 1);

export function findChromium() {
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

// ---- Time limits on every call ----

export function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Error(`${what} did not answer within ${ms / 1000} s ` +
                                            '(the page or the browser hung)')), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The browser's objects whose calls are limited; what they return (data, other such objects) is
// handed back, the objects guarded in turn.
const GUARDED = new Set(['Browser', 'BrowserContext', 'Page', 'Frame', 'Locator', 'FrameLocator',
                         'ElementHandle', 'JSHandle', 'CDPSession', 'Keyboard', 'Mouse',
                         'Touchscreen', 'FileChooser', 'Response', 'Request', 'Worker']);
// (The bundled classes' names carry a leading underscore or a trailing digit.)
const kindOf = (obj) => (obj.constructor?.name || '').replace(/^_+|\d+$/g, '');
const targets = new WeakMap(), proxies = new WeakMap();
const unwrap = (v) => targets.get(v) || v;

const NAVIGATION = new Set(['goto', 'reload', 'goBack', 'goForward', 'waitForNavigation', 'waitForURL']);

// How long a call may take: its own timeout (Playwright's option, or a wait's length), or the
// default, and a margin, so that where Playwright keeps a limit of its own its message comes first.
function limitOf(name, args) {
  if (name === 'waitForTimeout') return Number(args[0]) + CALL_MS;
  for (const a of args) {
    if (a && typeof a === 'object' && a.timeout > 0) return a.timeout + 5000;
  }
  return (NAVIGATION.has(name) ? NAVIGATION_MS : CALL_MS) + 5000;
}

export function guard(obj, label) {
  if (!obj || typeof obj !== 'object' || targets.has(obj) || !GUARDED.has(kindOf(obj))) return obj;
  if (proxies.has(obj)) return proxies.get(obj);
  const proxy = new Proxy(obj, {
    get(target, prop) {
      const v = Reflect.get(target, prop, target);
      if (typeof v !== 'function') return guard(v, `${label}.${String(prop)}`);
      return function(...args) {
        const r = v.apply(target, args.map(unwrap));
        if (r === target) return proxy;
        if (!r || typeof r.then !== 'function') return guard(r, `${label}.${String(prop)}()`);
        const what = `${label}.${String(prop)}()`;
        return withTimeout(r, limitOf(String(prop), args), what).then((x) => guard(x, what));
      };
    },
  });
  targets.set(proxy, obj);
  proxies.set(obj, proxy);
  return proxy;
}

// ---- The browser, the server and phone pages ----

// One check's browser: a process of its own, nothing kept from any other check.
export async function launch(extraArgs = []) {
  const args = [`--host-resolver-rules=MAP ${LAN_HOST} 127.0.0.1`, ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({executablePath: findChromium(), args, timeout: 60000});
  return guard(browser, 'browser');
}

export async function startServer() {
  const server = await serve(webDir, 0);
  const port = server.address().port;
  return {server, base: `http://127.0.0.1:${port}/`, lanBase: `http://${LAN_HOST}:${port}/`};
}

// A phone's browser context. Headless chromium lets any page start sound, whatever
// --autoplay-policy says. Phones do not: a new context stays suspended, and resume() works only
// while the page has a fresh touch, click or key. So it is here too.
export async function phoneContext(browser, options = {}) {
  const c = await browser.newContext({
    viewport: PHONE, deviceScaleFactor: 3, hasTouch: true, isMobile: true, ...options,
  });
  c.setDefaultTimeout(CALL_MS);
  c.setDefaultNavigationTimeout(NAVIGATION_MS);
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

// ---- One check: its browser, server, pages, figures and the page errors it met ----

// Declares a check: fn(env) runs as one test with its own browser, server and phone context;
// every page it opens through env.page() is watched for script errors, which fail the check.
// env: {browser, context, base, lanBase, server, page(c), figures, phone(p)}.
export function check(title, fn, {timeout = 150000} = {}) {
  const name = basename(process.argv[1] || 'check', '.mjs');
  test(title, async () => {
    const figures = {};
    const pageErrors = [];
    const {server, base, lanBase} = await startServer();
    let browser, passed = false;
    try {
      browser = await launch();
      const context = await phoneContext(browser);
      const env = {
        browser, context, server, base, lanBase, figures, pageErrors,
        // A page in a phone context (default: the check's own), throttled when asked.
        async page(c = context) {
          const p = await c.newPage();
          p.on('pageerror', (e) => pageErrors.push(e.message));
          if (THROTTLE > 1) {
            const cdp = await c.newCDPSession(p);
            await cdp.send('Emulation.setCPUThrottlingRate', {rate: THROTTLE});
          }
          return new Phone(p);
        },
        phoneContext: (options) => phoneContext(browser, options),
      };
      mkdirSync(shotDir, {recursive: true});
      try {
        await withTimeout(fn(env), timeout, `the check "${title}"`);
      } finally {
        if (THROTTLE > 1) figures.cpu_throttle = THROTTLE;
        console.log(`figures ${name}: ${JSON.stringify(figures)}`);
        writeFileSync(join(shotDir, `figures-${name}.json`), JSON.stringify(figures, null, 1) + '\n');
        if (pageErrors.length) console.error(`script errors: ${JSON.stringify(pageErrors)}`);
      }
      assert.deepEqual(pageErrors, [], 'no script errors on the way');
      passed = true;
    } finally {
      if (browser) await browser.close().catch((e) => console.error(`closing the browser: ${e.message}`));
      server.closeAllConnections();
      server.close();
      // Whatever is left (a browser that would not close) must not keep the check running, nor
      // turn a failure into a pass.
      setTimeout(() => process.exit(passed ? process.exitCode : 1), 5000).unref();
    }
  });
}

// ---- What a page tells, and how a phone touches it ----

export async function until(what, check, timeoutMs = 20000, p) {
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
    await new Promise((ok) => setTimeout(ok, 30));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// A phone's page: `raw` is the (guarded) Playwright page.
export class Phone {
  constructor(raw) {
    this.raw = raw;
  }
  report() {
    return this.raw.evaluate(() => UTF8ToString(Module._tf_web_report())).then(JSON.parse);
  }
  stats() {
    return this.raw.evaluate(() => UTF8ToString(Module._tf_web_stats())).then(JSON.parse);
  }
  state() {
    return this.raw.evaluate(() => trifretPage.state());
  }
  until(what, check, ms = 20000) {
    return until(what, () => check(this), ms);
  }
  // The screen's name is known before the game's first frame; its entities only after it.
  onScreen(name, ms = 20000) {
    return this.until(`screen ${name}`, async () => {
      const r = await this.report();
      return r.screen === name && r.frames > 0;
    }, ms);
  }
  async open(url) {
    const t0 = Date.now();
    await this.raw.goto(url);
    await this.until('the page to load', async () => (await this.state()).ready, 60000);
    return Date.now() - t0;
  }
  // Before the tap: a progress file in the page's storage, as an earlier visit would have left.
  async storeProgress(text) {
    await this.raw.evaluate((t) => new Promise((ok, fail) => {
      FS.writeFile('/save/Canciones.ini', t);
      FS.syncfs(false, (err) => (err ? fail(err) : ok()));
    }), text);
  }
  async tapToStart() {
    const p = this.raw;
    assert.equal(await p.locator('#status').textContent(), 'Tap to start');
    assert.equal(await p.evaluate(() => Module.tfAudio.ctx.state), 'suspended');
    await p.touchscreen.tap(PHONE.width / 2, PHONE.height / 2);
    await this.until('the game to start', async () => (await this.state()).started, 10000);
    await this.until('sound', async () => (await this.stats()).sound, 5000);
    assert.equal(await p.locator('#overlay').isVisible(), false);
  }
  // The song's two recordings have begun, both on the same output sample; the page's figures then.
  async recordingsStarted(ms = 20000) {
    const s = await this.until('the recordings to start', async () => {
      const t = await this.stats();
      return t.backing_start >= 0 && t.lead_start >= 0 && t;
    }, ms);
    assert.equal(s.backing_start, s.lead_start);
    return s;
  }
  // Screen units to CSS pixels through the letterbox.
  async toPage(x, y) {
    const s = await this.stats();
    const css = await this.raw.evaluate(() => [innerWidth, innerHeight]);
    return {
      x: (s.view_x + x * s.view_w / DESIGN_W) * css[0] / s.pixel_w,
      y: (s.view_y + y * s.view_h / DESIGN_H) * css[1] / s.pixel_h,
    };
  }
  // Where the design screen's picture begins and ends on the page, in CSS pixels.
  async designEdges() {
    const a = await this.toPage(0, 0), b = await this.toPage(DESIGN_W, DESIGN_H);
    return {left: a.x, top: a.y, right: b.x, bottom: b.y};
  }
  async centreOf(type) {
    const c = JSON.parse(await this.raw.evaluate((t) => Module.ccall('tf_web_centre', 'string', ['string'], [t]), type));
    assert.ok(c, `no ${type} on the screen`);
    return c;
  }
  async tapUnits(x, y) {
    const at = await this.toPage(x, y);
    await this.raw.touchscreen.tap(at.x, at.y);
  }
  async tapEntity(type) {
    const c = await this.centreOf(type);
    await this.tapUnits(c.x, c.y);
  }
  // Through song select to a song's thumbnail (on the second page if asked), the tutorial done.
  async chooseSong(thumbnail, page2) {
    await this.tapEntity('btn_play');
    await this.onScreen('room1', 10000);
    if (page2) {
      await this.tapEntity('FlechaDerecha');
      await this.onScreen('Menu2', 10000);
    }
    await this.tapEntity(thumbnail);
  }
  // Pretends the page went to the background (another app, the screen off) or came back.
  setHidden(hidden) {
    return this.raw.evaluate((h) => {
      Object.defineProperty(document, 'hidden', {value: h, configurable: true});
      Object.defineProperty(document, 'visibilityState', {value: h ? 'hidden' : 'visible', configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  }
  // A screenshot in CSS pixels, kept in the shots folder, readable by colour.
  async shot(name) {
    const png = await this.raw.screenshot({scale: 'css'});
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
  close() {
    return this.raw.close();
  }
}

// ---- Screenshots checked by colour ----

// Screenshots are 8-bit RGB or RGBA PNGs without interlacing: enough of PNG to read them back.
export function decodePng(png) {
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

export const isBlack = ([r, g, b]) => r < 12 && g < 12 && b < 12;
export const close = (want, tol = 24) => (c) => c.every((v, i) => Math.abs(v - want[i]) <= tol);
// A hue of the play screen's background: one channel high, one low.
export const saturated = (c) => Math.max(...c) - Math.min(...c) > 100;
export const yellow = ([r, g, b]) => r > 200 && g > 160 && b < 90;
export const red = ([r, g, b]) => r > 180 && g < 120 && b < 120;
export function assertColour(img, x, y, test, what) {
  const c = img.at(x, y);
  assert.ok(test(c), `${what}: pixel (${Math.round(x)}, ${Math.round(y)}) is rgb(${c})`);
}
// Somewhere within r CSS pixels of (x, y) a pixel passes the test.
export function assertNear(img, x, y, r, test, what) {
  for (let dy = -r; dy <= r; ++dy)
    for (let dx = -r; dx <= r; ++dx) if (test(img.at(x + dx, y + dy))) return;
  assert.fail(`${what}: nothing near (${Math.round(x)}, ${Math.round(y)}) passes`);
}

// The served path of a recording, by its file's stem ('slot22'): for the server's faults.
export function soundUrl(stem) {
  return '/sounds/' + readdirSync(join(webDir, 'sounds')).find((f) => f.startsWith(stem + '.'));
}

// ---- Offline ----

export const cacheNames = (p) => p.raw.evaluate(() => caches.keys());
export const keptSounds = (p) => p.raw.evaluate(async () => (await (await caches.open('trifret-sounds')).keys()).length);
export const workerInControl = (p) => p.raw.evaluate(() => !!navigator.serviceWorker.controller);

// The page's background fetching has come to rest: no recording under way, twice in a row.
export async function soundsAtRest(p, ms = 60000) {
  const loading = async () => Object.values((await p.raw.evaluate(() => Module.tfSounds.state())).files)
      .some((s) => s === 'loading');
  await p.until('the background fetching to rest', async () => {
    if (await loading()) return false;
    await p.raw.waitForTimeout(500);
    return !(await loading());
  }, ms);
}

// An earlier visit, as a phone's player leaves it: the tutorial done, song 12 chosen and heard,
// the page under its worker (the core in the worker's cache, the song's recordings and what the
// page fetched besides in the page's), back on the title screen. The visit's page stays open.
export async function earlierVisit(env) {
  const p = await env.page();
  await p.open(env.base + '?seed=5');
  await p.storeProgress('[tutorial]\nhecho=1\n');
  await p.tapToStart();
  await p.onScreen('room0', 10000);
  await p.chooseSong('Miniatura12', true);
  await p.onScreen('room3', 30000);
  await p.recordingsStarted(10000);
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0', 10000);
  await until('the worker', () => workerInControl(p).catch(() => false), 10000);
  await soundsAtRest(p);
  return p;
}
