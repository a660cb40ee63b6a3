// What the checks of songs added in the page share: song select reached with the tutorial done,
// a pick through "+ SONGS", archives built from Debian's song packages, and the page's memory.
import {readFileSync, readdirSync, statSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {until} from './page.mjs';
import {zip} from './zipfix.mjs';

export const DEBIAN = '/usr/share/games/fretsonfire/data/songs';

// The eight songs of the packages, as folders.
export function debianSongs() {
  const out = [];
  for (const pack of ['muldjord', 'sectoid']) {
    for (const s of readdirSync(join(DEBIAN, pack))) {
      if (statSync(join(DEBIAN, pack, s)).isDirectory()) out.push(join(DEBIAN, pack, s));
    }
  }
  return out.sort();
}

// A .zip of the songs, copied over and over under new folder names (each copy's song.ini names it
// anew) until it holds `bytes`; every entry deflated, as archivers do. Written to `file`.
export function songsZip(file, bytes) {
  const entries = [];
  let total = 0;
  for (let copy = 0; total < bytes; ++copy) {
    for (const s of debianSongs()) {
      if (total >= bytes) break;
      for (const f of readdirSync(s)) {
        if (!/\.(ogg|mid|chart|ini|png)$/i.test(f)) continue;
        let data = readFileSync(join(s, f));
        if (f === 'song.ini') data = Buffer.from(`${data.toString('latin1')}\n; copy ${copy}\n`, 'latin1');
        entries.push({name: `copy${copy}/${s.split('/').pop()}/${f}`, data});
        total += data.length;
      }
    }
  }
  writeFileSync(file, zip(entries));
  return {entries: entries.length, bytes: total};
}

// From the page's start to song select, the tutorial done (Play leads there).
export async function toSongSelect(p, url) {
  await p.open(url);
  await p.storeProgress('[tutorial]\nhecho=1\n');
  await p.tapToStart();
  await p.onScreen('room0');
  await p.tapEntity('btn_play');
  await p.onScreen('room1');
}

// Files picked through "+ SONGS" (button: '#songs-zip' or '#songs-folder'); resolves with what
// the pick stored and refused once it has finished.
export async function pick(p, button, files, ms = 120000) {
  const done = await p.raw.evaluate(() => (Module.tfSongs.last || {done: 0}).done || 0);
  await p.raw.click('#songs-button');
  const [chooser] = await Promise.all([p.raw.waitForEvent('filechooser'), p.raw.click(button)]);
  await chooser.setFiles(files);
  return finished(p, done, ms);
}

export function finished(p, done, ms = 120000) {
  return p.until('the songs to be stored', () => p.raw.evaluate(
      (d) => Module.tfSongs.last && Module.tfSongs.last.done > d && Module.tfSongs.last, done), ms);
}

// The page's memory, in bytes: `page`, what its scripts hold (the JS heap, the array buffers the
// game's files live in, the WebAssembly memory, which never shrinks), and `process`, the resident
// size of the page's renderer process (the largest renderer: the one page open).
export async function pageMemory(env, p) {
  const cdp = await env.context.newCDPSession(p.raw);
  await cdp.send('HeapProfiler.collectGarbage');
  await p.raw.waitForTimeout(300);
  await cdp.send('HeapProfiler.collectGarbage');
  const heap = await cdp.send('Runtime.getHeapUsage');
  const wasm = await p.raw.evaluate(() => HEAP8.length);
  const b = await env.browser.newBrowserCDPSession();
  const procs = (await b.send('SystemInfo.getProcessInfo')).processInfo.filter((x) => x.type === 'renderer');
  let rss = 0;
  for (const x of procs) {
    try {
      const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${x.id}/status`, 'utf8'));
      rss = Math.max(rss, Number(m[1]) * 1024);
    } catch {
      // gone meanwhile
    }
  }
  return {page: heap.usedSize + heap.backingStorageSize + wasm, process: rss};
}

export {until};
