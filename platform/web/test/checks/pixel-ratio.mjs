// The cap on the drawing's pixel ratio is a setting: given in the address, kept in the browser's
// storage for the visits after.
import assert from 'node:assert/strict';
import {PHONE, check} from '../page.mjs';

check('the pixel-ratio cap is a setting kept in the browser storage', async (env) => {
  const visit = async (query) => {
    const p = await env.page();
    await p.open(env.base + query);
    await p.tapToStart();
    const s = await p.stats();
    await p.until('the storage to settle', () =>
      p.raw.evaluate(() => !Module.tfStorage.busy && !Module.tfStorage.again), 10000);
    await p.close();
    return s;
  };
  assert.equal((await visit('?seed=7&pixel_ratio=1')).pixel_ratio, 1);
  // A visit without it keeps the 1 stored.
  const later = await visit('');
  assert.equal(later.pixel_ratio, 1);
  assert.equal(later.pixel_w, PHONE.width);
  assert.equal((await visit('?pixel_ratio=3')).pixel_w, PHONE.width * 3);
});
