// A new build served after a visit: it replaces the cached one, keeping the recordings it still
// names and dropping the other, and is the one kept for offline.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {cacheNames, check, earlierVisit, keptSounds, webDir} from '../page.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '../..');

check('a new build served replaces the cached one, keeping the recordings it still names', async (env) => {
  const page = await earlierVisit(env);
  // A second build: this one with a changed page, and the worker the build makes for it.
  const next = mkdtempSync(join(tmpdir(), 'trifret-next-build-'));
  cpSync(webDir, next, {recursive: true});
  // It no longer has song 12's lead recording (which the visit above kept).
  const dropped = readdirSync(join(next, 'sounds')).find((f) => f.startsWith('slot27.'));
  rmSync(join(next, 'sounds', dropped));
  const html = readFileSync(join(next, 'index.html'), 'utf8');
  writeFileSync(join(next, 'index.html'), html.replace('<head>', '<head>\n<meta name="trifret-test-build" content="next">'));
  const core = JSON.parse(/const CORE = (\[[^\]]*\]);/.exec(readFileSync(join(webDir, 'sw.js'), 'utf8'))[1]).filter((f) => f !== './');
  execFileSync('cmake', ['-DSTEP=worker', `-DWEB_DIR=${next}`, `-DTEMPLATE=${join(web, 'sw.js')}`,
                         `-DCORE=${core.join(';')}`, '-P', join(web, 'package.cmake')]);
  const build = (dir) => /const BUILD = '([0-9a-f]+)'/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1];
  const [oldBuild, newBuild] = [build(webDir), build(next)];
  assert.notEqual(oldBuild, newBuild);
  const marked = (p) => p.raw.evaluate(() => !!document.querySelector('meta[name="trifret-test-build"]'));
  const p = await env.page();
  try {
    assert.deepEqual((await cacheNames(page)).filter((n) => n.startsWith('trifret-core-')), [`trifret-core-${oldBuild}`]);
    const sounds = await keptSounds(page);
    env.server.root = next;
    // The visit after the new build went up: still the old page, from the cache, while the
    // browser fetches the new worker, which takes over once it has the new core.
    await p.open(env.base + '?seed=6');
    assert.equal(await marked(p), false);
    await p.until('the new build to take over', async () => {
      const names = await cacheNames(p);
      return names.includes(`trifret-core-${newBuild}`) && !names.includes(`trifret-core-${oldBuild}`);
    }, 30000);
    assert.equal(await keptSounds(p), sounds - 1, 'the recordings the new build names stay, the other goes');
    assert.equal(await p.raw.evaluate(async (f) => !!(await (await caches.open('trifret-sounds')).match('sounds/' + f)), dropped), false);
    await p.open(env.base + '?seed=6');
    assert.equal(await marked(p), true, 'the new page');
    // And it is the one kept for offline.
    await env.context.setOffline(true);
    try {
      await p.open(env.base + '?seed=6');
      assert.equal(await marked(p), true, 'the new page, offline');
      await p.tapToStart();
      await p.onScreen('room0', 10000);
    } finally {
      await env.context.setOffline(false);
    }
    env.figures.new_build_replaced_cache = true;
  } finally {
    env.server.root = webDir;
    await p.close();
    rmSync(next, {recursive: true, force: true});
  }
});
