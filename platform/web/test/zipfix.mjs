// Zip archives made by hand for the tests of the page's zip reader: any entry can be stored or
// deflated, and any field of its headers set to what a crafted archive would say.
import {deflateRawSync} from 'node:zlib';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
export const tfZip = require('../zip.js');

export const crc32 = (bytes) => tfZip.crc32(bytes, 0);

// entries: {name, data, stored, packed (bytes to put instead of the deflated data), method,
// flags, crc, size, local: {...fields that differ in the local header, extra: bytes of its extra
// field}, at (a local header offset to claim in the directory instead of the real one)}.
export function zip(entries, {comment = ''} = {}) {
  const parts = [], centrals = [];
  let at = 0;
  for (const e of entries) {
    const data = e.data || Buffer.alloc(0);
    const packed = e.packed || (e.stored ? data : deflateRawSync(data));
    const name = Buffer.from(e.name);
    const f = {
      method: e.method ?? (e.stored ? 0 : 8), flags: e.flags ?? 0, crc: e.crc ?? crc32(data),
      packed: packed.length, size: e.size ?? data.length,
    };
    const l = {...f, name, extra: Buffer.alloc(0), ...(e.local || {})};
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(l.flags, 6);
    local.writeUInt16LE(l.method, 8);
    local.writeUInt32LE(l.crc, 14);
    local.writeUInt32LE(l.packed, 18);
    local.writeUInt32LE(l.size, 22);
    local.writeUInt16LE(l.name.length, 26);
    local.writeUInt16LE(l.extra.length, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(f.flags, 8);
    central.writeUInt16LE(f.method, 10);
    central.writeUInt32LE(f.crc, 16);
    central.writeUInt32LE(f.packed, 20);
    central.writeUInt32LE(f.size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(e.at ?? at, 42);
    if (!e.only_directory) {
      parts.push(local, l.name, l.extra, packed);
      at += 30 + l.name.length + l.extra.length + packed.length;
    }
    centrals.push(central, name);
  }
  const dir = Buffer.concat(centrals);
  const c = Buffer.from(comment);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(at, 16);
  end.writeUInt16LE(c.length, 20);
  return Buffer.concat([...parts, dir, end, c]);
}

// A source over bytes in memory, as the page's is over a picked file; counts what it reads.
export function source(bytes) {
  const s = {
    size: bytes.length, reads: 0, bytesRead: 0,
    read: async (at, length) => {
      s.reads++;
      const out = new Uint8Array(bytes.subarray(at, at + length));
      s.bytesRead += out.length;
      return out;
    },
  };
  return s;
}

// Every entry of an archive through the reader: {name: bytes} kept and {name: why} refused.
export async function readAll(bytes, {max = 64 << 20, budget = 1 << 30} = {}) {
  const src = source(bytes);
  const {entries, problems} = await tfZip.list(src);
  const kept = {}, refused = {}, limits = {max, budget: {left: budget}};
  let sunk = 0;
  for (const e of entries) {
    const parts = [];
    try {
      await tfZip.extract(src, e, limits, async (b) => {
        sunk += b.length;
        parts.push(Buffer.from(b));
      });
      kept[e.name] = Buffer.concat(parts);
    } catch (err) {
      if (!(err instanceof tfZip.Refusal)) throw err;
      refused[e.name] = err.why;
    }
  }
  return {kept, refused, problems, sunk, budgetLeft: limits.budget.left, source: src};
}
