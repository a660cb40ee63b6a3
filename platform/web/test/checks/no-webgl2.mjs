// A browser without WebGL 2: the page says so instead of starting.
import assert from 'node:assert/strict';
import {check, launch} from '../page.mjs';

check('without WebGL 2 the page says so instead of starting', async (env) => {
  const b = await launch(['--disable-webgl']);
  try {
    const p = await b.newPage();
    await p.goto(env.base);
    await p.locator('#failure').waitFor({state: 'visible', timeout: 30000});
    assert.match(await p.locator('#failure-text').textContent(), /WebGL 2/);
    assert.equal(await p.locator('#overlay').isVisible(), false);
  } finally {
    await b.close();
  }
});
