// The GPU context lost (a phone's driver reset, a tab in the background too long): the page
// brings itself back by a reload.
import {check} from '../page.mjs';

check('a lost GPU context brings the page back by a reload', async (env) => {
  const p = await env.page();
  await p.open(env.base);
  await p.tapToStart();
  await p.raw.evaluate(() => {
    window.beforeLoss = true;
    const lose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
    lose.loseContext();
    setTimeout(() => lose.restoreContext(), 200);
  });
  await p.until('the reload', () => p.raw.evaluate(() => !window.beforeLoss && window.trifretPage && trifretPage.state().ready), 30000);
  await p.tapToStart();
  await p.onScreen('room0', 10000);
});
