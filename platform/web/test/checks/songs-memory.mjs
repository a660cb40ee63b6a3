// A large .zip of songs (200 MB) picked on a phone: the page's memory rises by less than 50 MB,
// after the import and after a reload (the songs are in the page's storage, and only what their
// list needs comes into memory); meanwhile the page stays responsive (no task over 200 ms, the
// game at 25 frames a second or more, or 85 % of what it makes alone on a loaded machine)
// and shows how far the import has got.
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {check} from '../page.mjs';
import {pageMemory, pick, songsZip, toSongSelect} from '../songs.mjs';

const MB = 1e6;

check("a 200 MB zip of songs: the page's memory rises by less than 50 MB, and it stays responsive", async (env) => {
  const work = mkdtempSync(join(tmpdir(), 'trifret-big-zip-'));
  try {
    const file = join(work, 'big songs.zip');
    const made = songsZip(file, 200 * MB);
    env.figures.zip_entries = made.entries;
    env.figures.zip_inflated_mb = +(made.bytes / MB).toFixed(1);
    const p = await env.page();
    await toSongSelect(p, env.base + '?seed=3');
    const before = await pageMemory(env, p);
    await p.raw.evaluate(() => {
      window.tfLongest = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.tfLongest = Math.max(window.tfLongest, e.duration);
      }).observe({type: 'longtask'});
    });
    // The page's own frame rate on this machine as it is now (other work may share it), over
    // three seconds with nothing being added.
    const b0 = {t: Date.now(), f: (await p.stats()).frames};
    await p.raw.waitForTimeout(3000);
    env.figures.idle_fps = +(((await p.stats()).frames - b0.f) / ((Date.now() - b0.t) / 1000)).toFixed(1);
    const t0 = Date.now(), f0 = (await p.stats()).frames;
    const shown = [];
    const watching = (async () => {
      // What the player sees meanwhile: a bar and how far it has got.
      while (!(await p.raw.evaluate(() => Module.tfSongs.last && Module.tfSongs.last.done > 0))) {
        const line = await p.raw.evaluate(() => {
          const bar = document.getElementById('songs-progress');
          return bar && getComputedStyle(bar).display !== 'none' ? bar.textContent : '';
        });
        if (line) shown.push(line);
        await p.raw.waitForTimeout(250);
      }
    })();
    const last = await pick(p, '#songs-zip', file, 240000);
    await watching;
    const secs = (Date.now() - t0) / 1000;
    env.figures.import_s = +secs.toFixed(1);
    env.figures.import_fps = +(((await p.stats()).frames - f0) / secs).toFixed(1);
    env.figures.longest_task_ms = await p.raw.evaluate(() => window.tfLongest);
    env.figures.progress_shown = shown.slice(0, 3).concat(shown.slice(-2));
    assert.equal(last.skipped, 0, JSON.stringify(last.problems));
    assert.equal(last.added, made.entries);
    const after = await pageMemory(env, p);
    const store = await p.raw.evaluate(() => Module.tfSongStore.state());
    assert.equal(store.recordings_in_memory, 0, 'no stored recording whole in memory');

    await toSongSelect(p, env.base + '?seed=3');
    const reloaded = await pageMemory(env, p);
    assert.equal(await p.raw.evaluate(() => Module.tfSongStore.state().files), made.entries, 'all stored');
    for (const [what, m] of [['before', before], ['after_import', after], ['after_reload', reloaded]]) {
      env.figures[`page_mb_${what}`] = +(m.page / MB).toFixed(1);
      env.figures[`process_mb_${what}`] = +(m.process / MB).toFixed(1);
    }
    for (const [what, m] of [['after the import', after], ['after a reload', reloaded]]) {
      assert.ok(m.page - before.page < 50 * MB, `${what}: the page's memory rose by ${((m.page - before.page) / MB).toFixed(1)} MB`);
      assert.ok(m.process - before.process < 50 * MB, `${what}: the page's process rose by ${((m.process - before.process) / MB).toFixed(1)} MB`);
    }
    assert.ok(env.figures.longest_task_ms <= 200, `a task of ${env.figures.longest_task_ms} ms`);
    // 25 frames a second where the page makes its 30 alone; on a loaded machine, where it makes
    // fewer, the import still costs it no more than 15 % of them.
    const wanted = Math.min(25, 0.85 * env.figures.idle_fps);
    assert.ok(env.figures.import_fps >= wanted,
              `${env.figures.import_fps} frames a second while adding, ${env.figures.idle_fps} before`);
    assert.ok(shown.some((l) => /Adding songs: \d+ % \(\d+ files?\)/.test(l)), `progress shown: ${shown}`);
    const shares = shown.map((l) => Number(/(\d+) %/.exec(l)[1]));
    assert.ok(new Set(shares).size >= 3, `the share moves: ${shares}`);
  } finally {
    rmSync(work, {recursive: true, force: true});
  }
}, {timeout: 280000});
