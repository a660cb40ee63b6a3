// What a phone downloads: the core (compressed as the server sends it), and the recordings beside
// it. No browser needed.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync, readdirSync, statSync, writeFileSync, mkdirSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import {shotDir, webDir} from '../page.mjs';

test('download size: the core, and the recordings beside it', () => {
  const figures = {};
  let raw = 0, gz = 0;
  for (const f of readdirSync(webDir)) {
    if (statSync(join(webDir, f)).isDirectory()) continue;
    const data = readFileSync(join(webDir, f));
    raw += data.length;
    gz += gzipSync(data, {level: 9}).length;
    figures[`gzip_${f}`] = gzipSync(data, {level: 9}).length;
  }
  figures.core_bytes = raw;
  figures.core_gzip_bytes = gz;
  let recordings = 0;
  const names = readdirSync(join(webDir, 'sounds'));
  for (const f of names) recordings += statSync(join(webDir, 'sounds', f)).size;
  figures.recordings = names.length;
  figures.recordings_bytes = recordings;
  console.log(`figures size: ${JSON.stringify(figures)}`);
  mkdirSync(shotDir, {recursive: true});
  writeFileSync(join(shotDir, 'figures-size.json'), JSON.stringify(figures, null, 1) + '\n');
  assert.equal(names.length, 26);
  assert.ok(gz <= 2e6, `${gz} bytes`);
});
