// On an iPhone, which picks files only, never a folder, "+ SONGS" offers the .zip alone.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';
import {toSongSelect} from '../songs.mjs';

const IPHONE = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 ' +
               '(KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1';

check('on an iPhone the songs are added as a .zip, without the folder choice', async (env) => {
  const p = await env.page(await env.phoneContext({userAgent: IPHONE}));
  await toSongSelect(p, env.base + '?seed=3');
  await p.raw.click('#songs-button');
  assert.equal(await p.raw.locator('#songs-zip').isVisible(), true);
  assert.equal(await p.raw.locator('#songs-folder').count(), 0);
  await p.shot('ios-songs-panel');
  // Elsewhere both.
  const q = await env.page();
  await toSongSelect(q, env.base + '?seed=3');
  await q.raw.click('#songs-button');
  assert.equal(await q.raw.locator('#songs-folder').isVisible(), true);
});
