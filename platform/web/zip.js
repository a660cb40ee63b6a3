// The page's .zip reader, for songs picked as a .zip: every byte of the archive is untrusted.
//
// It reads by slices (source.read(at, length)), never the whole archive: the directory at the
// end, then each wanted entry's local header and data, inflated as a stream in pieces. Entries
// are refused, each with its reason, and the rest of the archive goes on:
//
// - encrypted entries, and ways of packing other than stored and deflate;
// - an entry whose local header disagrees with the directory (signature, method, flags, name,
//   and the sizes and checksum where the local header carries them), or whose data runs into
//   the next entry or the directory (entries that share their data: the trick by which a small
//   archive claims gigabytes), or beyond the archive;
// - data that inflates to more than the entry's bound or the budget left (counted in bytes as
//   they come out, not as the directory declares them), to another size than declared, or to
//   another checksum.
//
// In the page it is Module.tfZip; under node (the tests, the fuzz target) module.exports.
(function(root) {
  'use strict';

  var SIG_END = 0x06054b50, SIG_CENTRAL = 0x02014b50, SIG_LOCAL = 0x04034b50;
  var SIG_END64_LOCATOR = 0x07064b50;
  var MAX_COMMENT = 65535;
  var MAX_DIRECTORY = 16 << 20;  // 65535 entries with long names fit in far less
  var PIECE = 256 << 10;         // bytes read at a time
  var INFLATE_PIECE = 16 << 10;  // bytes handed to the decoder at a time

  function Refusal(why) {
    this.why = why;
  }

  function u16(b, at) {
    return b[at] | (b[at + 1] << 8);
  }
  function u32(b, at) {
    return (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) + b[at + 3] * 0x1000000;
  }

  var CRC_TABLE = (function() {
    var t = new Int32Array(256);
    for (var n = 0; n < 256; n++) {
      var c = n;
      for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c;
    }
    return t;
  })();
  // CRC-32 of bytes, continued from crc (0 to begin).
  function crc32(bytes, crc) {
    var c = ~crc;
    for (var i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return ~c >>> 0;
  }

  function decodeName(bytes, utf8) {
    if (utf8) return new TextDecoder().decode(bytes);
    // Without the UTF-8 flag: UTF-8 where it is valid (what most archivers write anyway), else
    // byte by byte.
    try {
      return new TextDecoder('utf-8', {fatal: true}).decode(bytes);
    } catch (e) {
      var s = '';
      for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
      return s;
    }
  }

  // The archive's directory: {entries, problems}. entries: {name, method, flags, crc, packed,
  // size, local, end (where its data must have ended), nameBytes, why (set when refused)}.
  // Throws a Refusal when there is no directory to be had.
  async function list(source) {
    var size = source.size;
    if (!(size >= 22)) throw new Refusal('not a .zip file');
    var tailLength = Math.min(size, 22 + MAX_COMMENT);
    var tail = await source.read(size - tailLength, tailLength);
    var end = -1;
    for (var i = tail.length - 22; i >= 0; i--) {
      // The end record, its comment running exactly to the end of the file.
      if (u32(tail, i) === SIG_END && i + 22 + u16(tail, i + 20) === tail.length) {
        end = i;
        break;
      }
    }
    if (end < 0) {
      // Some writers leave bytes after the comment: take the last signature.
      for (i = tail.length - 22; i >= 0; i--) {
        if (u32(tail, i) === SIG_END) {
          end = i;
          break;
        }
      }
    }
    if (end < 0) throw new Refusal('not a .zip file');
    var endAt = size - tailLength + end;
    var disk = u16(tail, end + 4), dirDisk = u16(tail, end + 6);
    var count = u16(tail, end + 10);
    var dirSize = u32(tail, end + 12), dirAt = u32(tail, end + 16);
    if (disk !== 0 || dirDisk !== 0 || u16(tail, end + 8) !== count) {
      throw new Refusal('a .zip split over several files');
    }
    if (count === 0xffff || dirSize === 0xffffffff || dirAt === 0xffffffff ||
        (end >= 20 && u32(tail, end - 20) === SIG_END64_LOCATOR)) {
      throw new Refusal('a .zip64 archive (over 4 GiB or 65535 entries), which the page cannot read');
    }
    if (dirAt + dirSize > endAt) throw new Refusal('a broken directory');
    if (dirSize > MAX_DIRECTORY) throw new Refusal('a directory too large');
    var dir = await source.read(dirAt, dirSize);
    var entries = [], problems = [];
    var at = 0;
    for (var e = 0; e < count; e++) {
      if (at + 46 > dir.length || u32(dir, at) !== SIG_CENTRAL) {
        problems.push('a broken directory after ' + e + ' entries');
        break;
      }
      var nameLength = u16(dir, at + 28);
      var next = at + 46 + nameLength + u16(dir, at + 30) + u16(dir, at + 32);
      if (next > dir.length) {
        problems.push('a broken directory after ' + e + ' entries');
        break;
      }
      var flags = u16(dir, at + 8);
      var nameBytes = dir.slice(at + 46, at + 46 + nameLength);
      entries.push({
        name: decodeName(nameBytes, (flags & 0x800) !== 0),
        nameBytes: nameBytes,
        flags: flags,
        method: u16(dir, at + 10),
        crc: u32(dir, at + 16),
        packed: u32(dir, at + 20),
        size: u32(dir, at + 24),
        local: u32(dir, at + 42),
        end: dirAt,
        why: '',
      });
      at = next;
    }
    // Each entry's header and data must lie before the next entry's header (or the directory):
    // entries that share bytes are refused, all of them.
    var byPlace = entries.slice().sort(function(a, b) {
      return a.local - b.local;
    });
    for (var k = 0; k < byPlace.length; k++) {
      var here = byPlace[k];
      if (k + 1 < byPlace.length) here.end = byPlace[k + 1].local;
      if ((k > 0 && byPlace[k - 1].local === here.local) ||
          (k + 1 < byPlace.length && byPlace[k + 1].local === here.local)) {
        here.why = 'its data overlaps another entry\'s';
      } else if (here.local + 30 + here.nameBytes.length + here.packed > here.end) {
        here.why = here.end === dirAt ? 'its data runs into the directory' :
                                        'its data overlaps another entry\'s';
      }
    }
    return {entries: entries, problems: problems};
  }

  function refusedUpFront(entry) {
    if (entry.why) return entry.why;
    if ((entry.flags & 1) !== 0 || entry.method === 99) {
      return 'encrypted: the page cannot read it (unpack it without a password and pick the songs again)';
    }
    if (entry.method !== 0 && entry.method !== 8) return 'packed in a way the page cannot read';
    return '';
  }

  // Hands an entry's data to sink(bytes) piece by piece (awaited), as it comes out. limits:
  // {max: the entry's bound; budget: {left}, the bytes still to be kept, shared by every entry of a
  // pick (less what is stored already) and taken from by the entries that come out whole; work:
  // {left}, optional, the bytes that may still come out of the reader at all, refused entries'
  // included, so that an archive of entries that fail at their end cannot keep it busy for ever}.
  // Throws a Refusal with the reason when the entry cannot be had; what sink got by then is to be
  // dropped. Returns the size.
  async function extract(source, entry, limits, sink) {
    var why = refusedUpFront(entry);
    if (why) throw new Refusal(why);
    var header = await source.read(entry.local, 30);
    if (header.length < 30 || u32(header, 0) !== SIG_LOCAL) throw new Refusal('a broken entry');
    var localName = u16(header, 26), localExtra = u16(header, 28);
    var localFlags = u16(header, 6);
    var disagrees = u16(header, 8) !== entry.method || (localFlags & 1) !== (entry.flags & 1) ||
                    localName !== entry.nameBytes.length;
    // Sizes and checksum are in the local header unless a descriptor after the data has them.
    if ((localFlags & 8) === 0 &&
        (u32(header, 14) !== entry.crc || u32(header, 18) !== entry.packed ||
         u32(header, 22) !== entry.size)) {
      disagrees = true;
    }
    if (!disagrees) {
      var name = await source.read(entry.local + 30, localName);
      for (var i = 0; i < localName && !disagrees; i++) disagrees = name[i] !== entry.nameBytes[i];
    }
    if (disagrees) throw new Refusal('its local header disagrees with the directory');
    var from = entry.local + 30 + localName + localExtra;
    if (from + entry.packed > entry.end) throw new Refusal('its data overlaps another entry\'s');
    // What comes out may not exceed what was declared, so these bound it too.
    if (entry.size > limits.max) throw new Refusal('too large');
    if (entry.size > limits.budget.left) throw new Refusal('more than the page keeps');

    var crc = 0, out = 0;
    var work = limits.work || {left: Infinity};
    if (work.left <= 0) throw new Refusal('the archive holds far more than it says');
    async function take(bytes) {
      out += bytes.length;
      work.left -= bytes.length;
      if (out > entry.size) throw new Refusal('damaged: larger than the directory says');
      if (work.left < 0) throw new Refusal('the archive holds far more than it says');
      crc = crc32(bytes, crc);
      await sink(bytes);
    }
    var read = 0;
    async function nextPiece() {
      var n = Math.min(PIECE, entry.packed - read);
      var piece = await source.read(from + read, n);
      if (piece.length !== n) throw new Refusal('cut short');
      read += n;
      return piece;
    }
    if (entry.method === 0) {
      while (read < entry.packed) await take(await nextPiece());
    } else {
      if (!limits.inflate && typeof DecompressionStream === 'undefined') {
        throw new Refusal('compressed, and this browser cannot unpack it (Safari can from 16.4 on): ' +
                          'zip the songs without compression');
      }
      var decoder = (limits.inflate || inflater)();
      try {
        while (read < entry.packed) {
          var piece = await nextPiece();
          for (var p = 0; p < piece.length; p += INFLATE_PIECE) {
            var chunks = await decoder.push(piece.subarray(p, p + INFLATE_PIECE));
            for (var c = 0; c < chunks.length; c++) await take(chunks[c]);
          }
        }
        var last = await decoder.finish();
        for (c = 0; c < last.length; c++) await take(last[c]);
      } catch (err) {
        decoder.abort();
        if (err instanceof Refusal) throw err;
        throw new Refusal('does not inflate (damaged)');
      }
    }
    if (out !== entry.size) throw new Refusal('damaged: smaller than the directory says');
    if (crc !== entry.crc) throw new Refusal('damaged: its checksum does not match');
    limits.budget.left -= out;
    return out;
  }

  // A deflate-raw decoder on the platform's DecompressionStream: push(bytes) gives the chunks that
  // have come out so far, finish() the rest. Its output is read all along and counted by the
  // caller after every push, which is small (one deflate byte makes at most about a kilobyte), so
  // a bomb is stopped within a few megabytes of its bound.
  function inflater() {
    var stream = new DecompressionStream('deflate-raw');
    var writer = stream.writable.getWriter(), reader = stream.readable.getReader();
    var chunks = [], failed = null;
    var drained = (async function() {
      for (;;) {
        var r = await reader.read();
        if (r.done) return;
        chunks.push(r.value);
      }
    })().catch(function(err) {
      failed = err || new Error('inflate');
    });
    function take() {
      if (failed) throw failed;
      var out = chunks;
      chunks = [];
      return out;
    }
    return {
      push: async function(bytes) {
        await writer.write(bytes);
        return take();
      },
      finish: async function() {
        await writer.close();
        await drained;
        return take();
      },
      abort: function() {
        reader.cancel().catch(function() {});
        writer.abort().catch(function() {});
      },
    };
  }

  var api = {list: list, extract: extract, crc32: crc32, Refusal: Refusal, inflater: inflater};
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  if (root) root.tfZip = api;
})(typeof Module !== 'undefined' ? Module : null);
