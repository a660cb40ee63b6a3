// A late start on both of the page's sound paths: every display frame is held busy 20 or 50 ms
// until the song's recordings have started, so the frame that starts them applies its start late
// (on the worklet's path the blocks ahead are rendered by then; on the older node's, several
// events come at once). Eight seconds on, the music lies within 3 ms of where the frame clock has
// it: the start was placed where its frame meant it, and began that far into the recording.
import assert from 'node:assert/strict';
import {check} from '../page.mjs';
import {holdFrames, musicAgainstClock} from '../timing.mjs';

check('a start applied late by frames held busy begins that far in: the music is where the frame clock says', async (env) => {
  const failures = [];
  for (const path of ['worklet', 'script']) {
    for (const ms of [20, 50]) {
      const c = await env.phoneContext();
      await holdFrames(c, ms);
      const p = await env.page(c);
      await p.open((path === 'worklet' ? env.base : env.lanBase) + '?seed=3&song=12');
      await p.tapToStart();
      assert.equal(await p.raw.evaluate(() => Module.tfAudio.path), path);
      const s = await p.until('the song to start', async () => {
        const st = await p.stats();
        return st.backing_start >= 0 && st.chart_origin_ms >= 0 && st;
      }, 30000);
      const lag = await musicAgainstClock(p, s.chart_origin_ms);
      const late = (await p.stats()).late_calls;
      env.figures[`${path}_${ms}ms_lag_8s`] = +lag.toFixed(2);
      env.figures[`${path}_${ms}ms_late_calls`] = late;
      if (!(Math.abs(lag) < 3)) failures.push(`${path}, frames held ${ms} ms: ${lag.toFixed(1)} ms eight seconds on`);
      await c.close();
    }
  }
  assert.deepEqual(failures, []);
}, {timeout: 280000});
