// The page's zip reader (platform/web/zip.js) under node, on archives crafted as a hostile pick
// would be: what it keeps, what it refuses and why, and that it never inflates more than it may.
//
//   node --test zip_test.mjs
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {deflateRawSync} from 'node:zlib';
import {readAll, source, tfZip, zip} from './zipfix.mjs';

const text = (n, seed = 1) => Buffer.from(Array.from({length: n}, (_, i) => 'abcdefgh'[(i * seed + (i >> 5)) % 8]).join(''));
const MiB = 1 << 20;

test('stored and deflated entries come out whole, read by slices', async () => {
  const a = text(300000), b = Buffer.from('[song]\nname = x\n'), c = Buffer.alloc(0);
  const bytes = zip([{name: 'S/notes.chart', data: a}, {name: 'S/song.ini', data: b, stored: true},
                     {name: 'S/empty.ogg', data: c}, {name: 'S/', data: c, stored: true}],
                    {comment: 'made by hand'});
  const r = await readAll(bytes);
  assert.deepEqual(r.refused, {});
  assert.ok(r.kept['S/notes.chart'].equals(a));
  assert.ok(r.kept['S/song.ini'].equals(b));
  assert.equal(r.kept['S/empty.ogg'].length, 0);
  // Never the whole archive in one read.
  assert.ok(r.source.reads > 3);
  assert.ok(r.source.bytesRead < 3 * bytes.length);
});

test('entries refused with their reason, the rest of the archive kept', async () => {
  const good = {name: 'S/song.ini', data: Buffer.from('[song]\n')};
  const chart = text(5000);
  const cases = [
    {what: 'encrypted', entry: {name: 'S/notes.chart', data: chart, flags: 1}, why: /encrypted/},
    {what: 'encrypted by the newer method', entry: {name: 'S/notes.chart', data: chart, method: 99}, why: /encrypted/},
    {what: 'another packing', entry: {name: 'S/notes.chart', data: chart, stored: true, method: 12}, why: /packed in a way/},
    {what: 'local method differs', entry: {name: 'S/notes.chart', data: chart, local: {method: 0}}, why: /local header disagrees/},
    {what: 'local name differs', entry: {name: 'S/notes.chart', data: chart, local: {name: Buffer.from('S/notes.chars')}}, why: /local header disagrees/},
    {what: 'local size differs', entry: {name: 'S/notes.chart', data: chart, local: {size: 4}}, why: /local header disagrees/},
    {what: 'local checksum differs', entry: {name: 'S/notes.chart', data: chart, local: {crc: 7}}, why: /local header disagrees/},
    {what: 'local encryption differs', entry: {name: 'S/notes.chart', data: chart, local: {flags: 1}}, why: /local header disagrees/},
    {what: 'checksum wrong in both', entry: {name: 'S/notes.chart', data: chart, crc: 12345}, why: /checksum/},
    {what: 'declares less than it holds', entry: {name: 'S/notes.chart', data: chart, size: 100}, why: /larger than the directory says/},
    {what: 'declares more than it holds', entry: {name: 'S/notes.chart', data: chart, size: 6000}, why: /smaller than the directory says/},
    {what: 'not deflate data', entry: {name: 'S/notes.chart', data: chart, packed: Buffer.from([0xff, 0xff, 0xff, 0xff, 0xff])}, why: /does not inflate/},
    {what: 'declared larger than its bound', entry: {name: 'S/notes.chart', data: text(200000)}, max: 100000, why: /too large/, read: 0},
  ];
  for (const k of cases) {
    const r = await readAll(zip([good, k.entry]), {max: k.max});
    assert.match(r.refused['S/notes.chart'] || '', k.why, k.what);
    assert.ok(r.kept['S/song.ini'], `${k.what}: the other entry is kept`);
    if (k.read !== undefined) assert.equal(r.sunk - r.kept['S/song.ini'].length, k.read, `${k.what}: nothing of it inflated`);
  }
  // The local header's extra field pushes the data over the next entry's header.
  const pushed = zip([{name: 'S/a.ogg', data: text(3000), stored: true, local: {extra: Buffer.alloc(500)}}, good]);
  const onto = Buffer.from(pushed);
  // The directory says the second entry begins where it would without the extra field.
  const dirAt = onto.readUInt32LE(onto.length - 22 + 16);
  onto.writeUInt32LE(30 + 7 + 3000, dirAt + 46 + 7 + 42);
  const over = await readAll(onto);
  assert.match(over.refused['S/a.ogg'], /overlaps/);
  // A browser without DecompressionStream (Safari before 16.4) reads stored entries only.
  const real = globalThis.DecompressionStream;
  delete globalThis.DecompressionStream;
  try {
    const old = await readAll(zip([good, {name: 'S/notes.chart', data: chart}, {name: 'S/song.ogg', data: chart, stored: true}]));
    assert.match(old.refused['S/notes.chart'], /cannot unpack it \(Safari can from 16\.4 on\)/);
    assert.ok(old.kept['S/song.ogg'].equals(chart));
  } finally {
    globalThis.DecompressionStream = real;
  }
  // A descriptor after the data: the local header says nothing of sizes, and that is fine.
  const r = await readAll(zip([{name: 'S/notes.chart', data: chart, flags: 8, local: {crc: 0, packed: 0, size: 0}}]));
  assert.ok(r.kept['S/notes.chart'].equals(chart));
});

test('entries that share their data are refused: a small archive cannot claim gigabytes', async () => {
  // Twenty directory entries on one 64 MiB deflate stream of 64 KB.
  const bomb = deflateRawSync(Buffer.alloc(64 * MiB));
  const entries = [{name: 'B/song0.ogg', packed: bomb, size: 64 * MiB, crc: 0}];
  for (let i = 1; i < 20; ++i) entries.push({name: `B/song${i}.ogg`, packed: bomb, size: 64 * MiB, at: 0, only_directory: true, crc: 0});
  const bytes = zip(entries);
  assert.ok(bytes.length < 100000);
  const r = await readAll(bytes);
  assert.equal(Object.keys(r.kept).length, 0);
  for (let i = 0; i < 20; ++i) assert.match(r.refused[`B/song${i}.ogg`], /overlaps/);
  assert.equal(r.sunk, 0);

  // An entry whose data runs over the next one's header (the overlapping-file construction).
  const a = text(40000), b = text(30000, 3);
  const honest = zip([{name: 'S/a.ogg', data: a, stored: true}, {name: 'S/b.ogg', data: b, stored: true}]);
  // Claim that a holds both: its sizes grow over b's header and data.
  const crafted = zip([{name: 'S/a.ogg', data: Buffer.concat([a, honest.subarray(30 + 7 + a.length, 30 + 7 + a.length + 37 + b.length)]), stored: true, only_directory: true, at: 0},
                       {name: 'S/b.ogg', data: b, stored: true, only_directory: true, at: 30 + 7 + a.length}]);
  const spliced = Buffer.concat([honest.subarray(0, 30 + 7 + a.length + 37 + b.length), crafted]);
  // The directory must point where it lies now.
  const end = spliced.length - 22;
  spliced.writeUInt32LE(30 + 7 + a.length + 37 + b.length, end + 16);
  const s = await readAll(spliced);
  assert.match(s.refused['S/a.ogg'], /overlaps/);
  assert.ok(s.kept['S/b.ogg'].equals(b));
});

test('inflated bytes count against one budget, as they come out, not as declared', async () => {
  // Kept entries take from the budget; the one that no longer fits is refused, before it is read.
  const ok = await readAll(zip([{name: 'S/a.ogg', data: text(MiB)}, {name: 'S/b.ogg', data: text(MiB, 3)},
                               {name: 'S/c.ogg', data: text(MiB, 5)}]), {budget: 2.5 * MiB});
  assert.deepEqual(Object.keys(ok.kept).sort(), ['S/a.ogg', 'S/b.ogg']);
  assert.match(ok.refused['S/c.ogg'], /more than the page keeps/);
  assert.equal(ok.budgetLeft, 0.5 * MiB);
  assert.equal(ok.sunk, 2 * MiB);
  // Entries that declare 1 KiB and inflate to 3 MiB stop at what they declared.
  const lying = (name) => ({name, data: Buffer.alloc(3 * MiB, 7), size: 1024});
  const r = await readAll(zip([lying('S/a.ogg'), lying('S/b.ogg')]), {budget: 4 * MiB});
  for (const n of ['S/a.ogg', 'S/b.ogg']) assert.match(r.refused[n], /larger than the directory says/);
  assert.ok(r.sunk <= 2 * 1100 * 1024, `${r.sunk} bytes`);
  assert.equal(r.budgetLeft, 4 * MiB);
  // One that claims what the budget has but holds more, within one entry.
  const bomb = await readAll(zip([{name: 'S/x.ogg', data: Buffer.alloc(200 * MiB), size: 190 * MiB}]), {max: 8 * MiB});
  assert.match(bomb.refused['S/x.ogg'], /too large/);
  const bomb2 = await readAll(zip([{name: 'S/x.ogg', data: Buffer.alloc(200 * MiB), size: 1 * MiB}]), {budget: 2 * MiB});
  assert.match(bomb2.refused['S/x.ogg'], /larger than the directory says/);
  assert.ok(bomb.sunk + bomb2.sunk <= 8 * MiB + 1 * MiB, `${bomb.sunk} + ${bomb2.sunk} bytes`);
});

test('entries that fail at their end stop the archive once it has inflated far more than it keeps', async () => {
  const bad = (i) => ({name: `S/${i}.ogg`, data: text(MiB, i), crc: i});
  const bytes = zip(Array.from({length: 12}, (_, i) => bad(i + 1)));
  const src = source(bytes);
  const {entries} = await tfZip.list(src);
  const limits = {max: 64 * MiB, budget: {left: 1 << 30}, work: {left: 5.5 * MiB}};
  const why = [];
  for (const e of entries) {
    await tfZip.extract(src, e, limits, async () => {}).catch((err) => why.push(err.why));
  }
  assert.equal(why.filter((w) => /checksum/.test(w)).length, 5);
  // The sixth stops half way.
  assert.equal(why.filter((w) => /far more than it says/.test(w)).length, 7);
});

test('archives without a readable directory are refused as a whole', async () => {
  const good = zip([{name: 'S/song.ini', data: Buffer.from('[song]\n')}]);
  const zip64 = Buffer.from(good);
  zip64.writeUInt32LE(0xffffffff, zip64.length - 22 + 16);
  const split = Buffer.from(good);
  split.writeUInt16LE(1, split.length - 22 + 4);
  const cases = [
    [Buffer.from('just some text, long enough to be looked at'), /not a \.zip/],
    [Buffer.alloc(5), /not a \.zip/],
    [good.subarray(0, good.length - 30), /not a \.zip/],
    [zip64, /zip64/],
    [split, /several files/],
    [Buffer.concat([good.subarray(0, 10), good.subarray(good.length - 22)]), /broken directory/],
  ];
  for (const [bytes, why] of cases) {
    await assert.rejects(tfZip.list(source(bytes)), (e) => e instanceof tfZip.Refusal && why.test(e.why));
  }
  // A directory cut short lists what it has and says so.
  const two = zip([{name: 'S/a.ini', data: Buffer.from('a')}, {name: 'S/b.ini', data: Buffer.from('b')}]);
  const cut = Buffer.from(two);
  cut.writeUInt16LE(3, cut.length - 22 + 8);
  cut.writeUInt16LE(3, cut.length - 22 + 10);
  const r = await tfZip.list(source(cut));
  assert.equal(r.entries.length, 2);
  assert.match(r.problems[0], /broken directory after 2 entries/);
});
