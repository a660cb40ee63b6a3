// Songs added in the page stay in its storage, not in its memory: the song list has their small
// files and the outlines of their recordings; a song's recordings are read when it is played, and
// leave memory when another song is. Songs an earlier build kept in the save folder's storage
// (which the page read whole at every visit) move over at the next visit, nothing lost.
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {check} from '../page.mjs';
import {DEBIAN, pick, toSongSelect} from '../songs.mjs';
import {zip} from '../zipfix.mjs';

// The song pages of the added songs, from song select.
async function toAddedSongs(p) {
  await p.tapEntity('FlechaDerecha');
  await p.onScreen('Menu2');
  await p.tapEntity('FlechaDerecha');
  await p.onScreen('MenuImportadas');
}

// Plays the n-th added song (in their order) until its recordings sound, then back to its page.
async function play(p, n) {
  const thumbs = (await p.report()).entities.filter((e) => e.type === 'MiniaturaImportada');
  // The first tap picks the song (and plays its preview), a second one of a later frame starts it.
  await p.tapUnits(thumbs[n].x, thumbs[n].y);
  await p.until('the song picked', async () => (await p.report()).entities.some(
      (e) => e.type === 'FondoImportadas' && e.fields.elegida === thumbs[n].fields.song));
  await p.tapUnits(thumbs[n].x, thumbs[n].y);
  await p.onScreen('room3', 30000);
  await p.recordingsStarted(20000);
  const s = await p.raw.evaluate(() => Module.tfSongStore.state());
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0');
  return s;
}

const size = (p, f) => p.raw.evaluate((q) => FS.stat(q).size, f);

check('stored songs: read when played, not at start; songs of an earlier build move over', async (env) => {
  const work = mkdtempSync(join(tmpdir(), 'trifret-stored-'));
  try {
    const p = await env.page();
    await toSongSelect(p, env.base + '?seed=3');
    const song = (dir) => ['notes.mid', 'song.ini', 'song.ogg', 'guitar.ogg'].map((f) => ({
      name: `${dir.split('/').pop()}/${f}`, data: readFileSync(join(DEBIAN, dir, f)), stored: f.endsWith('.ogg'),
    }));
    // Chaos God with a second backing recording, which starts with the first.
    const rhythm = {name: 'chaos_god/rhythm.ogg', data: readFileSync(join(DEBIAN, 'muldjord/chaos_god/song.ogg')), stored: true};
    writeFileSync(join(work, 'two.zip'), zip([...song('sectoid/Metal madness'), ...song('muldjord/chaos_god'), rhythm]));
    assert.equal((await pick(p, '#songs-zip', join(work, 'two.zip'))).added, 9);
    const whole = readFileSync(join(DEBIAN, 'muldjord/chaos_god/song.ogg')).length;
    const ogg = '/songs/two/chaos_god/song.ogg';
    // The song list has the recording's outline only.
    assert.ok((await size(p, ogg)) < 100000, `${await size(p, ogg)} bytes of ${whole}`);
    assert.equal((await p.raw.evaluate(() => Module.tfSongStore.state())).recordings_in_memory, 0);

    // Played, its recordings are read whole; another song played, they go again.
    await toAddedSongs(p);
    const first = await play(p, 0);  // Chaos God, by name the first
    env.figures.in_memory_playing_first = first.recordings_in_memory;
    assert.equal(await size(p, ogg), whole);
    assert.equal(await size(p, '/songs/two/chaos_god/rhythm.ogg'), whole, 'the other backing too');
    assert.equal(first.whole, 4 + 3, 'the four small files, and the three recordings of the song played');
    await p.tapEntity('btn_play');
    await p.onScreen('room1');
    await toAddedSongs(p);
    const second = await play(p, 1);
    env.figures.in_memory_playing_second = second.recordings_in_memory;
    await p.until('the first song\'s recordings to leave memory', async () => (await size(p, ogg)) < 100000);
    assert.equal(second.counters.dropped >= 3, true, JSON.stringify(second.counters));

    // A reload reads no recording whole.
    await toSongSelect(p, env.base + '?seed=3');
    assert.equal((await p.raw.evaluate(() => Module.tfSongStore.state())).recordings_in_memory, 0);
    assert.ok((await size(p, ogg)) < 100000);

    // An earlier build's songs, in the save folder's storage as it kept them.
    const mid = readFileSync(join(DEBIAN, 'sectoid/Feelings/notes.mid'));
    const oldOgg = readFileSync(join(DEBIAN, 'sectoid/Feelings/song.ogg'));
    await p.raw.evaluate(async ([m, o]) => {
      const db = await new Promise((ok, fail) => {
        const r = indexedDB.open('/save');
        r.onsuccess = () => ok(r.result);
        r.onerror = () => fail(r.error);
      });
      const tx = db.transaction('FILE_DATA', 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      const now = new Date();
      for (const dir of ['/save/songs', '/save/songs/old', '/save/songs/old/Feelings']) store.put({timestamp: now, mode: 16877}, dir);
      store.put({timestamp: now, mode: 33188, contents: new Uint8Array(m)}, '/save/songs/old/Feelings/notes.mid');
      store.put({timestamp: now, mode: 33188, contents: new Uint8Array(o)}, '/save/songs/old/Feelings/song.ogg');
      await new Promise((ok) => { tx.oncomplete = ok; });
      db.close();
    }, [[...mid], [...oldOgg]]);
    await toSongSelect(p, env.base + '?seed=3');
    const moved = await p.raw.evaluate(() => Module.tfSongStore.state());
    assert.equal(moved.counters.migrated, 2);
    assert.equal(await p.raw.evaluate(() => FS.analyzePath('/save/songs').exists), false, 'not read into the save folder');
    const left = await p.raw.evaluate(() => new Promise((ok) => {
      const r = indexedDB.open('/save');
      r.onsuccess = () => {
        const keys = r.result.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
        keys.onsuccess = () => { ok(keys.result); r.result.close(); };
      };
    }));
    assert.deepEqual(left.filter((k) => k.startsWith('/save/songs')), []);
    assert.ok(left.includes('/save/Canciones.ini'), 'the progress file stays');
    assert.equal(await size(p, '/songs/old/Feelings/notes.mid'), mid.length);
    await toAddedSongs(p);
    // The page's six rows, those showing a song.
    const names = (await p.report()).entities.filter((e) => e.type === 'MiniaturaImportada' && e.fields.song).length;
    assert.equal(names, 3, 'the moved song is listed with the others');
    await p.shot('songs-stored');
  } finally {
    rmSync(work, {recursive: true, force: true});
  }
});
