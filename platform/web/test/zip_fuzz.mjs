// A fuzz target for the page's zip reader (platform/web/zip.js) under node: archives made from
// seeds by mutation (flipped bits, bytes and header fields set to edge values, cuts, splices,
// repeated spans), each listed and every entry extracted with small bounds. A case fails when the
// reader throws anything but its refusal, hands out more than its bounds allow, or takes long.
//
//   node zip_fuzz.mjs [--seconds S] [--seed N]
// Prints the executions, the refusals seen and the share of zip.js's code the cases reached.
import {Session} from 'node:inspector/promises';
import {fileURLToPath} from 'node:url';
import {deflateRawSync} from 'node:zlib';
import {source, tfZip, zip} from './zipfix.mjs';

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : dflt;
};
const seconds = opt('--seconds', 20);
let seed = opt('--seed', Date.now() % 1e9);
const firstSeed = seed;
const random = () => {  // xorshift: the same seed, the same cases
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 4294967296;
};
const pick = (n) => Math.floor(random() * n);

const MAX = 256 << 10, BUDGET = 1 << 20, WORK = 2 << 20;
const words = (n) => Buffer.from(Array.from({length: n}, (_, i) => 'song notes chart'[(i * 7) % 16]).join(''));
const seeds = [
  zip([{name: 'A/song.ini', data: Buffer.from('[song]\nname = a\n')}, {name: 'A/notes.chart', data: words(3000)},
       {name: 'A/song.ogg', data: words(2000), stored: true}]),
  zip([{name: 'B/x.ogg', data: Buffer.alloc(1 << 20)}, {name: 'B/y.ogg', data: words(100), flags: 8, local: {crc: 0, packed: 0, size: 0}}],
      {comment: 'seed'}),
  zip([{name: 'C/a', packed: deflateRawSync(Buffer.alloc(4 << 20)), size: 4 << 20, crc: 0},
       {name: 'C/b', packed: deflateRawSync(Buffer.alloc(4 << 20)), size: 4 << 20, crc: 0, at: 0, only_directory: true}]),
  zip([{name: 'D/\u00e9t\u00e9.ogg', data: words(500), flags: 0x800}, {name: 'D/', data: Buffer.alloc(0), stored: true}]),
];
const EDGE = [0, 1, 0x7f, 0x80, 0xff, 0xffff, 0xfffe, 0x7fffffff, 0xffffffff, 0x100000];

function mutate(base) {
  let b = Buffer.from(base);
  for (let n = 1 + pick(4); n > 0; --n) {
    switch (pick(7)) {
      case 0: if (b.length) b[pick(b.length)] ^= 1 << pick(8); break;
      case 1: if (b.length) b[pick(b.length)] = pick(256); break;
      case 2: if (b.length > 4) {  // a header field set to an edge value
        const at = pick(b.length - 4), v = EDGE[pick(EDGE.length)];
        if (random() < 0.5) b.writeUInt16LE(v & 0xffff, at); else b.writeUInt32LE(v >>> 0, at);
      } break;
      case 3: b = b.subarray(0, pick(b.length + 1)); break;
      case 4: {  // a span repeated
        const from = pick(b.length + 1), len = pick(Math.min(4096, b.length - from + 1));
        const at = pick(b.length + 1);
        b = Buffer.concat([b.subarray(0, at), b.subarray(from, from + len), b.subarray(at)]);
      } break;
      case 5: {  // spliced with another seed
        const other = seeds[pick(seeds.length)];
        const at = pick(b.length + 1), from = pick(other.length + 1);
        b = Buffer.concat([b.subarray(0, at), other.subarray(from)]);
      } break;
      default: if (b.length) {  // the end record's fields
        const end = b.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
        if (end >= 0 && end + 22 <= b.length) b.writeUInt32LE(EDGE[pick(EDGE.length)] >>> 0, end + 8 + 4 * pick(3));
      }
    }
  }
  return b;
}

async function one(bytes) {
  const src = source(bytes);
  let listed;
  try {
    listed = await tfZip.list(src);
  } catch (e) {
    if (e instanceof tfZip.Refusal) return [e.why];
    throw e;
  }
  const limits = {max: MAX, budget: {left: BUDGET}, work: {left: WORK}};
  const why = [];
  let out = 0;
  for (const e of listed.entries) {
    let mine = 0;
    try {
      await tfZip.extract(src, e, limits, async (c) => {
        mine += c.length;
        out += c.length;
      });
    } catch (err) {
      if (!(err instanceof tfZip.Refusal)) throw err;
      why.push(err.why);
    }
    // At most one decoder piece's worth (16 KiB in, about a thousand times that out) past a bound.
    if (mine > MAX + (17 << 20)) throw new Error(`an entry gave ${mine} bytes`);
  }
  if (out > WORK + (17 << 20)) throw new Error(`the archive gave ${out} bytes`);
  if (BUDGET - limits.budget.left > BUDGET) throw new Error('kept beyond the budget');
  return why;
}

const session = new Session();
session.connect();
await session.post('Profiler.enable');
await session.post('Profiler.startPreciseCoverage', {callCount: true, detailed: true});

const t0 = Date.now();
let execs = 0, slowest = 0;
const reasons = new Map();
try {
  while (Date.now() - t0 < seconds * 1000) {
    const base = seeds[pick(seeds.length)];
    const bytes = execs < seeds.length ? seeds[execs] : mutate(base);
    const c0 = Date.now();
    let why;
    try {
      why = await one(bytes);
    } catch (e) {
      console.error(`zip_fuzz: case ${execs} (seed ${firstSeed}): ${e.stack || e}`);
      console.error('zip_fuzz: the archive, base64: ' + bytes.toString('base64').slice(0, 20000));
      process.exit(1);
    }
    slowest = Math.max(slowest, Date.now() - c0);
    if (Date.now() - c0 > 5000) {
      console.error(`zip_fuzz: case ${execs} took ${Date.now() - c0} ms`);
      process.exit(1);
    }
    for (const w of why) reasons.set(w.replace(/\d+/g, 'N'), (reasons.get(w.replace(/\d+/g, 'N')) || 0) + 1);
    ++execs;
  }
} finally {
  const {result} = await session.post('Profiler.takePreciseCoverage');
  const file = fileURLToPath(new URL('../zip.js', import.meta.url));
  const script = result.find((s) => s.url.endsWith('/zip.js') || s.url === file);
  if (script) {
    // Byte ranges of the source never run: the innermost range that covers a byte decides.
    const text = (await import('node:fs')).readFileSync(file, 'utf8');
    const count = new Int32Array(text.length).fill(-1);
    for (const fn of script.functions) {
      for (const r of fn.ranges) {
        for (let i = r.startOffset; i < Math.min(r.endOffset, text.length); ++i) count[i] = r.count;
      }
    }
    let code = 0, run = 0;
    const lines = text.split('\n');
    let at = 0;
    for (const line of lines) {
      const t = line.trim();
      if (t && !t.startsWith('//')) {
        ++code;
        const first = at + line.indexOf(t[0]);
        if (count[first] > 0) ++run;
      }
      at += line.length + 1;
    }
    console.log(`zip_fuzz: ${execs} executions in ${seconds} s (seed ${firstSeed}), slowest ${slowest} ms; ` +
                `${run} of ${code} code lines of zip.js run (${(100 * run / code).toFixed(1)} %)`);
  } else {
    console.log(`zip_fuzz: ${execs} executions in ${seconds} s (seed ${firstSeed}), slowest ${slowest} ms`);
  }
  for (const [w, n] of [...reasons].sort((a, b) => b[1] - a[1])) console.log(`  ${n} x ${w}`);
}
