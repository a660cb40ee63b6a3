// The pages of your songs on a small phone (360 x 640 CSS pixels at pixel ratio 2): the page's
// + SONGS button is a finger's size, its text 12 pixels at least, and lies nowhere over the
// banner, so a tap on the banner never reaches it; the game's own text is 12 pixels at least.
import assert from 'node:assert/strict';
import {check, DESIGN_W} from '../page.mjs';

const SMALL = {width: 360, height: 640};
const BANNER = {w: 320, h: 50};
const SMALLEST_TEXT = 0.34 * 50;  // units of em of the smallest text the pages draw

// A song as the library reads it: a chart of a few notes and a recording whose headers give a
// length (nothing is played here).
function midi(key) {
  const name = Buffer.from('PART GUITAR');
  const events = [0x00, 0xff, 0x03, name.length, ...name];
  for (let i = 0; i < 4; i++) events.push(0x83, 0x60, 0x90, key + (i % 2), 0x64);
  events.push(0x00, 0xff, 0x2f, 0x00);
  const track = Buffer.from(events);
  const head = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0]);
  const len = Buffer.alloc(4);
  len.writeUInt32BE(track.length);
  return Buffer.concat([head, Buffer.from('MTrk'), len, track]);
}
function oggPage(flags, granule, seq, body) {
  const h = Buffer.alloc(27);
  h.write('OggS', 0);
  h[5] = flags;
  h.writeBigUInt64LE(BigInt(granule), 6);
  h.writeUInt32LE(1, 14);
  h.writeUInt32LE(seq, 18);
  h[26] = 1;
  return Buffer.concat([h, Buffer.from([body.length]), body]);
}
function standInOgg(seconds) {
  const id = Buffer.alloc(30);
  id[0] = 1;
  id.write('vorbis', 1);
  id[11] = 2;
  id.writeUInt32LE(44100, 12);
  id[28] = 0xb8;
  id[29] = 1;
  return Buffer.concat([oggPage(2, 0, 0, id), oggPage(4, seconds * 44100, 1, Buffer.from([0]))]);
}

const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

check('the pages of your songs on a 360 x 640 phone: + SONGS a finger\'s size and off the banner', async (env) => {
  const context = await env.phoneContext({viewport: SMALL, deviceScaleFactor: 2});
  const p = await env.page(context);
  await p.open(env.base + '?seed=5');
  await p.storeProgress('[tutorial]\nhecho=1\n');
  // Songs in the page's storage, as a pick would leave them, and the game told.
  const files = [];
  for (let i = 0; i < 8; i++) {
    const dir = `/songs/pack/Song ${i} with a title long enough to be shortened`;
    files.push([dir + '/notes.mid', [...midi(96)]]);
    files.push([dir + '/song.ini', [...Buffer.from(`[song]\nname = Song ${i} with a title long enough to be shortened\n` +
                                                   'artist = An artist of a name as long as they come, or longer\n')]]);
    files.push([dir + '/song.ogg', [...standInOgg(100 + i)]]);
  }
  // Each chart a song of its own: a text event of its own.
  await p.raw.evaluate((list) => {
    list.forEach(([path, bytes], i) => {
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      const data = Uint8Array.from(bytes);
      if (path.endsWith('notes.mid')) data[data.length - 5] = 0x10 + i;  // the last note's velocity
      FS.writeFile(path, data);
    });
  }, files);
  await p.tapToStart();
  await p.onScreen('room0', 10000);
  await p.raw.evaluate(() => Module._tf_web_songs_added());

  const button = p.raw.locator('#songs-button');
  const banner = {x: (SMALL.width - BANNER.w) / 2, y: 0, w: BANNER.w, h: BANNER.h};
  const measure = async (where) => {
    await p.until('the button shown', () => button.isVisible(), 10000);
    const box = await button.boundingBox();
    const font = await button.evaluate((b) => parseFloat(getComputedStyle(b).fontSize));
    env.figures[where] = {box, font};
    assert.ok(box.width >= 44 && box.height >= 44, `${where}: ${JSON.stringify(box)}`);
    assert.ok(font >= 12, `${where}: a font of ${font} px`);
    assert.ok(!overlaps(box, banner), `${where}: over the banner ${JSON.stringify(box)}`);
    // A tap anywhere on the banner reaches the game, not the button.
    for (let x = banner.x + 2; x < banner.x + banner.w; x += 8) {
      for (let y = banner.y + 2; y < banner.y + banner.h; y += 8) {
        const id = await p.raw.evaluate(([px, py]) => document.elementFromPoint(px, py)?.id, [x, y]);
        assert.notEqual(id, 'songs-button', `${where}: the banner's point ${x}, ${y}`);
      }
    }
    return box;
  };
  await p.tapEntity('btn_play');
  await p.onScreen('room1', 10000);
  await measure('room1');
  await p.tapEntity('FlechaDerecha');
  await p.onScreen('Menu2', 10000);
  await p.until('the arrow on', async () => (await p.report()).entities.some((e) => e.type === 'FlechaDerecha'), 10000);
  await p.tapEntity('FlechaDerecha');
  await p.onScreen('MenuImportadas', 10000);
  const box = await measure('MenuImportadas');
  // It stands in the page's own place for it, right of the order button.
  const sort = await p.centreOf('BotonOrden');
  const sortAt = await p.toPage(sort.x, sort.y);
  assert.ok(box.x > sortAt.x && Math.abs(box.y + box.height / 2 - sortAt.y) < 12, JSON.stringify({box, sortAt}));
  // The game's smallest text, at this phone's scale.
  const s = await p.stats();
  const cssPerUnit = s.view_w / s.pixel_ratio / DESIGN_W;
  env.figures.smallest_text_px = SMALLEST_TEXT * cssPerUnit;
  assert.ok(SMALLEST_TEXT * cssPerUnit >= 12, `text of ${SMALLEST_TEXT * cssPerUnit} px`);
  const rows = (await p.report()).entities.filter((e) => e.type === 'MiniaturaImportada' && e.fields.song);
  assert.equal(rows.length, 6);
  await p.shot('song-pages-360x640');
});
