// Crafted .zip files picked in the page: every trick is refused with its reason, shown to the
// player, and the rest of the archive is kept; what every stored song inflates to counts against
// one budget, across picks and visits.
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {deflateRawSync} from 'node:zlib';
import {check} from '../page.mjs';
import {DEBIAN, pick, toSongSelect} from '../songs.mjs';
import {zip} from '../zipfix.mjs';

const MiB = 1 << 20;

check('crafted zips: each trick refused with its reason, the rest kept, one budget for all songs', async (env) => {
  const work = mkdtempSync(join(tmpdir(), 'trifret-hostile-'));
  try {
    const p = await env.page();
    await toSongSelect(p, env.base + '?seed=3');
    const stored = () => p.raw.evaluate(() => Module.tfSongStore.state());
    const exists = (f) => p.raw.evaluate((q) => FS.analyzePath(q).exists, f);
    const mid = readFileSync(join(DEBIAN, 'sectoid/Metal madness/notes.mid'));
    const ogg = readFileSync(join(DEBIAN, 'sectoid/Metal madness/song.ogg'));

    // Twenty entries on one 64 MiB deflate stream: a 66 KB file that claims 1.28 GiB.
    const bomb = deflateRawSync(Buffer.alloc(64 * MiB));
    const entries = [{name: 'B/song.ogg', packed: bomb, size: 64 * MiB, crc: 0}];
    for (let i = 1; i < 20; ++i) entries.push({name: `B${i}/song.ogg`, packed: bomb, size: 64 * MiB, crc: 0, at: 0, only_directory: true});
    writeFileSync(join(work, 'bomb.zip'), zip(entries));
    const heapBefore = await p.raw.evaluate(() => HEAP8.length);
    const b = await pick(p, '#songs-zip', join(work, 'bomb.zip'));
    assert.equal(b.added, 0);
    assert.equal(b.skipped, 20);
    assert.ok(b.problems.every((w) => /overlaps another entry/.test(w)), JSON.stringify(b.problems));
    assert.equal((await stored()).total, 0, 'nothing stored');
    assert.equal(await p.raw.evaluate(() => HEAP8.length), heapBefore, 'no memory taken');
    // The player is told.
    assert.match(await p.raw.locator('#songs-progress').textContent(), /not kept: 20 \(bomb\.zip: B\/song\.ogg: its data overlaps/);
    await p.shot('songs-refused');

    // An encrypted entry, a file where a folder is wanted (and a folder where a file is), and
    // good songs around them: the good ones are kept.
    writeFileSync(join(work, 'tricks.zip'), zip([
      {name: 'A/notes.mid', data: mid},
      {name: 'A/song.ogg', data: ogg, stored: true},
      {name: 'A/song.ogg/notes.mid', data: mid},  // a folder named as the file before it
      {name: 'Locked/notes.mid', data: mid, flags: 1},
      {name: 'Z/song.ini', data: Buffer.from('[song]\nname = Z\n')},
      {name: 'Z/song.ini/label.png', data: Buffer.alloc(10)},
      {name: 'Last/notes.mid', data: mid},
      {name: 'Last/song.ogg', data: ogg},
    ]));
    const t = await pick(p, '#songs-zip', join(work, 'tricks.zip'));
    assert.equal(t.added, 5, JSON.stringify(t));
    const why = t.problems.join('\n');
    assert.match(why, /A\/song\.ogg\/notes\.mid: a file named song\.ogg is in the way/);
    assert.match(why, /Z\/song\.ini\/label\.png: a file named song\.ini is in the way/);
    assert.match(why, /Locked\/notes\.mid: encrypted/);
    for (const f of ['A/notes.mid', 'A/song.ogg', 'Z/song.ini', 'Last/notes.mid', 'Last/song.ogg']) {
      assert.equal(await exists(`/songs/tricks/${f}`), true, f);
    }
    assert.equal(await exists('/songs/tricks/Locked/notes.mid'), false);

    // One budget for every stored song, counted in what they hold: set low here, a second pick no
    // longer fits; after a reload, the songs kept still count.
    const kept = (await stored()).total;
    await p.raw.evaluate((n) => { Module.tfSongStore.maxTotal = n; }, kept + 3 * MiB);
    const song = (name) => [{name: `${name}/notes.mid`, data: mid}, {name: `${name}/song.ogg`, data: ogg.subarray(0, 2 * MiB), stored: true}];
    writeFileSync(join(work, 'one.zip'), zip(song('One')));
    writeFileSync(join(work, 'two.zip'), zip(song('Two')));
    assert.equal((await pick(p, '#songs-zip', join(work, 'one.zip'))).added, 2);
    const two = await pick(p, '#songs-zip', join(work, 'two.zip'));
    assert.equal(two.added, 1, 'the chart fits, the recording does not');
    assert.match(two.problems.join('\n'), /Two\/song\.ogg: more than the page keeps/);
    const total = (await stored()).total;
    await toSongSelect(p, env.base + '?seed=3');
    assert.equal((await stored()).total, total, 'the stored songs still count after a reload');
    env.figures.budget_test_total = total;
  } finally {
    rmSync(work, {recursive: true, force: true});
  }
});
