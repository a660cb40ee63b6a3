// Your own songs in the browser build, in Debian's chromium: the "+ SONGS" button on the
// song-select pages, a picked folder of real songs and a picked .zip (with hostile entries) kept
// in the page's storage, the songs on the pages after Menu2, still there after a reload, and one
// of them started with its recordings on the same sample.
//
//   node --test songs_test.mjs     (TRIFRET_WEB_DIR: the built page, default build-web/web)
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {CALL_MS, launch} from './page.mjs';
import {serve} from './serve.mjs';
import {zip} from './zipfix.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(process.env.TRIFRET_WEB_DIR || join(here, '../../../build-web/web'));
const DEBIAN = '/usr/share/games/fretsonfire/data/songs';
const VIEW = {width: 480, height: 800};

let server, browser, page, base, work;

const report = () => page.evaluate(() => JSON.parse(UTF8ToString(Module._tf_web_report())));
const stats = () => page.evaluate(() => JSON.parse(UTF8ToString(Module._tf_web_stats())));

async function until(what, check, ms = 20000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      const v = await check();
      if (v) return v;
    } catch (e) {
      if (!/context was destroyed|navigat/i.test(e.message)) throw e;
    }
    await page.waitForTimeout(30);
  }
  throw new Error(`timed out waiting for ${what}`);
}
const onScreen = (name) => until(`screen ${name}`, async () => {
  const r = await report();
  return r.screen === name && r.frames > 0;
});

// Clicks the centre of the first entity of a type, through the letterbox.
async function click(type) {
  const c = await page.evaluate((t) => JSON.parse(Module.ccall('tf_web_centre', 'string', ['string'], [t])), type);
  assert.ok(c, `no ${type} on the screen`);
  const s = await stats();
  const k = Math.min(s.pixel_w / 480, s.pixel_h / 800);
  const x0 = (s.pixel_w - 480 * k) / 2, y0 = (s.pixel_h - 800 * k) / 2;
  const ratio = s.pixel_w / VIEW.width;
  await page.mouse.click((x0 + c.x * k) / ratio, (y0 + c.y * k) / ratio);
}

async function startGame(url) {
  await page.goto(url);
  await until('the page to load', () => page.evaluate(() => trifretPage.state().ready), 60000);
  // The tutorial is done, so Play opens song select.
  await page.evaluate(() => FS.writeFile('/save/Canciones.ini', '[tutorial]\nhecho=1\n'));
  await page.mouse.click(VIEW.width / 2, VIEW.height / 2);
  await until('the game to start', () => page.evaluate(() => trifretPage.state().started));
  await onScreen('room0');
  await click('btn_play');
  await onScreen('room1');
}

async function pick(button, files) {
  const done = await page.evaluate(() => (Module.tfSongs.last || {done: 0}).done || 0);
  await page.click('#songs-button');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(button)]);
  await chooser.setFiles(files);
  return until('the songs to be stored', () => page.evaluate(
      (d) => Module.tfSongs.last && Module.tfSongs.last.done > d && Module.tfSongs.last, done));
}

// The rows that show a song.
const thumbnails = async () => (await report()).entities
    .filter((e) => e.type === 'MiniaturaImportada' && e.fields.song).map((e) => e.fields.song);

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'trifret-songs-'));
  server = await serve(webDir, 0);
  base = `http://127.0.0.1:${server.address().port}/?seed=3`;
  // Every call limited in time (page.mjs): a hung page fails the test that asked.
  browser = await launch();
  const context = await browser.newContext({viewport: VIEW});
  context.setDefaultTimeout(CALL_MS);
  page = await context.newPage();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) rmSync(work, {recursive: true, force: true});
});

test('a picked folder of songs is stored and shown after Menu2', async () => {
  await startGame(base);
  assert.equal(await page.locator('#songs-button').isVisible(), true);
  // Menu2 has no right arrow yet.
  await click('FlechaDerecha');
  await onScreen('Menu2');
  assert.equal((await report()).entities.some((e) => e.type === 'FlechaDerecha'), false);

  const folder = join(work, 'Picked', 'Chaos God');
  mkdirSync(folder, {recursive: true});
  for (const f of ['notes.mid', 'song.ini', 'song.ogg', 'guitar.ogg', 'label.png', 'readme.txt'])
    copyFileSync(join(DEBIAN, 'muldjord/chaos_god', f), join(folder, f));
  const last = await pick('#songs-folder', join(work, 'Picked'));
  assert.equal(last.added, 5);  // the readme is no song file
  assert.deepEqual(await page.evaluate(() => FS.readdir('/songs/Picked/Chaos God').sort()),
                   ['.', '..', 'guitar.ogg', 'label.png', 'notes.mid', 'song.ini', 'song.ogg']);
  // Menu2, entered again, leads on to the new song.
  await onScreen('Menu2');
  await until('the arrow on', async () => (await report()).entities.some((e) => e.type === 'FlechaDerecha'));
  await click('FlechaDerecha');
  await onScreen('MenuImportadas');
  assert.equal((await thumbnails()).length, 1);
});

test('a picked .zip keeps its songs and none of its tricks', async () => {
  const mid = readFileSync(join(DEBIAN, 'sectoid/Metal madness/notes.mid'));
  const ogg = readFileSync(join(DEBIAN, 'sectoid/Metal madness/song.ogg'));
  const file = join(work, 'pack.zip');
  writeFileSync(file, zip([
    {name: 'Metal/notes.mid', data: mid},
    {name: 'Metal/song.ini', data: Buffer.from('[song]\nname = Metal madness\n')},
    {name: 'Metal/song.ogg', data: ogg, stored: true},
    {name: '../../escape/notes.mid', data: mid},     // kept, but inside the pack's folder
    {name: 'Metal/big/song.ini', data: Buffer.alloc(1 << 20)},  // larger than a song.ini may be
    {name: 'Metal/run.sh', data: Buffer.from('echo hi')},        // no song file
  ]));
  const last = await pick('#songs-zip', file);
  assert.equal(last.added, 4);
  assert.equal(last.skipped, 1);
  assert.match(last.problems[0], /big\/song\.ini: too large/);
  const exists = (p) => page.evaluate((q) => FS.analyzePath(q).exists, p);
  assert.equal(await exists('/songs/pack/Metal/song.ogg'), true);
  assert.equal(await exists('/songs/pack/escape/notes.mid'), true);
  assert.equal(await exists('/save/escape'), false);
  assert.equal(await exists('/songs/pack/Metal/run.sh'), false);
  // The page was entered again with the new song: the escaped chart, Metal's again, is listed once,
  // on the copy that plays.
  await onScreen('MenuImportadas');
  await until('two songs', async () => (await thumbnails()).length === 2);
});

test('the songs survive a reload, and one plays with its recordings on one sample', async () => {
  await until('the songs stored', () => page.evaluate(() => Module.tfSongStore.state().counters.stored >= 9));
  await startGame(base);
  await click('FlechaDerecha');
  await onScreen('Menu2');
  await click('FlechaDerecha');
  await onScreen('MenuImportadas');
  assert.equal((await thumbnails()).length, 2);
  await click('MiniaturaImportada');  // Chaos God, by name the first: picked, its preview plays
  await until('the song picked', async () => (await report()).entities.some(
      (e) => e.type === 'FondoImportadas' && e.fields.elegida));
  await click('MiniaturaImportada');  // and started (a tap of a later frame)
  await onScreen('room3');
  const r = await report();
  assert.equal(r.globals.Cancion, 1000);
  const s = await until('both recordings', async () => {
    const t = await stats();
    return t.backing_start >= 0 && t.lead_start >= 0 && t;
  });
  assert.equal(s.backing_start, s.lead_start);
  assert.equal(await page.locator('#songs-button').isVisible(), false);
});
