// Sound and picture on one of the page's sound paths (checks/timing-worklet.mjs, the AudioWorklet
// on localhost, a secure context; checks/timing-script.mjs, the older ScriptProcessorNode over
// plain http from the network). Five starts, a fresh page (so a fresh audio context) for every
// one; every start waits on the way into the play screen for its recordings (the song is started
// before the first frame, its recordings not yet in the page's files), so the held entry is
// measured too.
//
// The offsets are figures (printed, and kept in figures-timing-PATH.json): when the recordings' first
// sample is heard (by the context's own getOutputTimestamp) against when the frame clock, from
// the frame that laid out the chart, has run the chart's shift; and the same for the music eight
// to ten seconds on. What is asserted is what holds on a slow or busy phone (a page slowed four
// times over by CDP meets it): the music has caught up with the frame clock by then, whatever
// block the page's busy thread delivered late, and the starts agree.
import assert from 'node:assert/strict';
import {check} from './page.mjs';

// Samples of the music's place from eight seconds into the song, 400 ms apart.
const SAMPLES = 5;
// A block the page's own callback delivered late or twice over is up to 1024 frames (23 ms) off
// until the next one puts it right; the median of the samples is within this of the frame clock.
const CAUGHT_UP_MS = 12;

// path: 'worklet' or 'script'; throttle: slow the pages' CPU this many times over (CDP), as a
// cheap phone, whatever TRIFRET_CPU_THROTTLE says.
export function timingCheck(path, {throttle = 0} = {}) {
  const slow = throttle ? `, the CPU ${throttle} times slower` : '';
  check(`sound and picture (${path}${slow}): each start is heard when its discs say, the same on every start`, async (env) => {
    const figures = env.figures;
    const failures = [];
    const base = path === 'worklet' ? env.base : env.lanBase;
    const offsets = [], later = [];
    let late = 0, waits = 0;
    for (let run = 0; run < 5; ++run) {
      const p = await env.page();
      if (throttle) await slowDown(env, p, throttle);
      await p.open(base + '?seed=3&song=12');
      await p.tapToStart();
      assert.equal(await p.raw.evaluate(() => Module.tfAudio.path), path);
      const heardAt = (n) => p.raw.evaluate((k) => Module.tfAudio.heardAt(k), n);
      const s = await p.until('the recordings to be heard', async () => {
        const st = await p.stats();
        if (st.backing_start < 0 || st.chart_origin_ms < 0) return false;
        const heard = await heardAt(st.backing_start + st.output_delay);
        return heard !== null && {...st, heard};
      }, 20000);
      offsets.push(s.heard - s.chart_origin_ms);
      waits += s.waits;
      // The part of the backing track the mixer has come to, and when it is heard.
      const samples = [];
      for (let k = 0; k < SAMPLES; ++k) {
        if (k) await p.raw.waitForTimeout(400);
        const at = await p.until('eight seconds of the song', async () => {
          const st = await p.stats();
          if (st.backing_played_s < 8) return false;
          const heard = await heardAt(st.audio_frames + st.output_delay);
          return heard !== null && {...st, heard};
        }, 20000);
        samples.push(at.heard - at.backing_played_s * 1000 - s.chart_origin_ms);
      }
      later.push(median(samples));
      late += (await p.stats()).late_calls;
      figures.audio_lead_ms = s.lead_ms;
      await p.close();
    }
    figures.audio_path = path;
    figures.disc_to_onset_ms = offsets.map((v) => +v.toFixed(2));
    figures.disc_to_onset_8s_ms = later.map((v) => +v.toFixed(2));
    figures.disc_to_onset_median_ms = +median(offsets).toFixed(2);
    figures.disc_to_onset_spread_ms = +(Math.max(...offsets) - Math.min(...offsets)).toFixed(2);
    figures.late_calls = late;
    assert.equal(waits, 5, 'every start waited for its recordings');
    // Caught up: eight seconds on, the music is where the frame clock says, on every start.
    const behind = later.filter((v) => Math.abs(v) >= CAUGHT_UP_MS);
    if (behind.length) {
      failures.push(`eight seconds on the music is ${later.map((v) => v.toFixed(1))} ms from the frame clock ` +
                    `(not caught up within ${CAUGHT_UP_MS} ms: ${behind.map((v) => v.toFixed(1))})`);
    }
    // THE LATE-START CHECK: the starts themselves agree to within 3 ms, every one of them, also
    // on a slow phone: far less than a block (512 frames, 10.7 ms, on the worklet's path; 1024 on
    // the other). A start applied late lies where its frame meant it all the same.
    const mid = median(offsets);
    if (!(Math.abs(mid) < 5 && offsets.every((v) => Math.abs(v - mid) < 3))) {
      failures.push(`late start: the starts were heard ${offsets.map((v) => v.toFixed(1))} ms after their discs`);
    }
    assert.deepEqual(failures, []);
  }, {timeout: 200000});
}

// The page's CPU slowed down (CDP), as a cheap phone's.
export async function slowDown(env, p, rate) {
  const cdp = await env.context.newCDPSession(p.raw);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate});
}

// Frames held busy: every display callback spends `ms` before the game's own, from the page's
// first one until the song's recordings have started, as on a loaded phone; the frame that
// starts the song applies its start late.
export async function holdFrames(c, ms) {
  await c.addInitScript((h) => {
    function spin() {
      let started = false;
      try {
        started = JSON.parse(UTF8ToString(Module._tf_web_stats())).backing_start >= 0;
      } catch (e) {
        // the game is not there yet
      }
      if (started) return;
      const t = performance.now();
      while (performance.now() - t < h) {
        // busy
      }
      requestAnimationFrame(spin);
    }
    requestAnimationFrame(spin);
  }, ms);
}

// Where the music stands against the frame clock, from eight seconds into the song on: the
// median of `samples` samples 400 ms apart, in ms (positive: the music is heard late).
export async function musicAgainstClock(p, chartOriginMs, samples = 5) {
  const heardAt = (n) => p.raw.evaluate((k) => Module.tfAudio.heardAt(k), n);
  const out = [];
  for (let k = 0; k < samples; ++k) {
    if (k) await p.raw.waitForTimeout(400);
    const at = await p.until('eight seconds of the song', async () => {
      const st = await p.stats();
      if (st.backing_played_s < 8) return false;
      const heard = await heardAt(st.audio_frames + st.output_delay);
      return heard !== null && {...st, heard};
    }, 20000);
    out.push(at.heard - at.backing_played_s * 1000 - chartOriginMs);
  }
  return median(out);
}

export function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[s.length >> 1];
}
