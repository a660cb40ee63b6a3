// Replays in the browser: a play left by the back key leaves its replay in the page's storage; the
// results screen's Save downloads it; dropped on the page it plays back, labelled, until the back
// key; a file that is no replay is refused with a line on the page.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {check, yellow} from '../page.mjs';

// Drops a file of these bytes on the page, as a player dragging it from their files would.
function drop(p, name, bytes) {
  return p.raw.evaluate(([n, b]) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(b)], n));
    for (const type of ['dragover', 'drop'])
      document.dispatchEvent(new DragEvent(type, {dataTransfer: dt, bubbles: true, cancelable: true}));
  }, [name, Array.from(bytes)]);
}

check('a play is kept as a replay, downloaded, and played back when dropped on the page', async (env) => {
  const p = await env.page();
  await p.open(env.base + '?seed=5&pixel_ratio=1&song=12');
  await p.tapToStart();
  await p.onScreen('room3', 30000);
  await p.until('a few seconds of play', async () => (await p.report()).frames > 90, 30000);
  await p.raw.keyboard.press('Escape');
  await p.onScreen('room0');
  const kept = await p.raw.evaluate(() => FS.readdir('/save/replays'));
  assert.ok(kept.includes('play-000001.trp'), kept.join(' '));

  // Save: the play's file, downloaded whole.
  const [download] = await Promise.all([
    p.raw.waitForEvent('download'),
    p.raw.evaluate(() => Module._tf_web_save_replay()),
  ]);
  assert.equal(download.suggestedFilename(), 'play-000001.trp');
  const bytes = readFileSync(await download.path());
  assert.equal(bytes.subarray(0, 17).toString(), 'trifret-replay 1\n');
  const stored = await p.raw.evaluate(() => Array.from(FS.readFile('/save/replays/play-000001.trp')));
  assert.deepEqual(Array.from(bytes), stored);
  env.figures.replay_bytes = bytes.length;

  // Dropped on the page, it plays back over the title screen, labelled as a replay.
  // Its frames counted from the drop: the song's recordings may have to come again first.
  const before = (await p.stats()).frames;
  await drop(p, 'play-000001.trp', bytes);
  await p.until('the replay to play', async () => (await p.stats()).watching, 10000);
  await p.until('its frames', async () => (await p.stats()).frames > before + 60, 30000);
  const shot = await p.shot('replay-watch');
  // In the band under the score, before the song's title.
  let found = false;
  for (let x = 10; x <= 470 && !found; x += 2) {
    const at = await p.toPage(x, 134);
    found = yellow(shot.at(at.x, at.y));
  }
  assert.ok(found, 'the yellow REPLAY label over the play');
  assert.equal((await p.report()).screen, 'room0');  // the game beneath stands still
  await p.raw.keyboard.press('Escape');
  await p.until('the replay to be left', async () => !(await p.stats()).watching, 10000);
  assert.equal((await p.report()).screen, 'room0');
  assert.equal(await p.raw.evaluate(() => Module.tfReplays.watched), 1);

  // A file that is no replay: refused, and the page says why.
  await drop(p, 'notes.trp', Buffer.from('hello\n'));
  await p.until('the refusal', () => p.raw.evaluate(() => Module.tfReplays.refused.length === 1));
  const note = await p.raw.locator('#replay-note').textContent();
  assert.match(note, /cannot be played: not a replay/);
  assert.equal((await p.stats()).watching, false);
});
