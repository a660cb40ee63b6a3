// The back key on the title screen ends the game with the thanks page.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';

check("the title screen's back key ends the game too", async (env) => {
  const p = await env.page();
  await p.open(env.base + '?seed=8');
  await p.tapToStart();
  await p.onScreen('room0', 10000);
  await p.raw.keyboard.press('Escape');
  await p.until('the thanks page', async () => (await p.state()).ended, 10000);
  assert.equal(await p.raw.locator('#thanks').isVisible(), true);
});
