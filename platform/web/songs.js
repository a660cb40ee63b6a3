// Your own songs in the browser: a "+ SONGS" button in the top right corner of the song-select
// pages opens a file picker for a folder of song folders or a .zip of them. The song files are
// written under /save/songs, which lives in the page's storage (IndexedDB) with the progress file,
// so they are there after a reload; then the game reads its songs again.
//
// Everything picked is untrusted: only the files a song folder uses are kept (song.ini,
// notes.mid, notes.chart, .ogg recordings, label.png, album.png), each within a size bound, paths
// lose every "." and ".." part, and a .zip is read entry by entry with its sizes checked while
// it inflates.
(function() {
  var LIMITS = {
    'song.ini': 256 << 10, 'notes.mid': 8 << 20, 'notes.chart': 8 << 20,
    'label.png': 4 << 20, 'album.png': 4 << 20, ogg: 64 << 20,
  };
  var MAX_TOTAL = 1024 << 20;
  var MAX_FILES = 20000;
  var MAX_DEPTH = 12;
  var SONG_SCREENS = {room1: true, Menu2: true, MenuImportadas: true};

  // The bound for a file of this name, or 0 for a file no song uses.
  function limit(name) {
    var n = name.toLowerCase();
    if (LIMITS.hasOwnProperty(n)) return LIMITS[n];
    return /\.ogg$/.test(n) ? LIMITS.ogg : 0;
  }

  // A picked path as folders under /save/songs, or null when nothing of it is left.
  function clean(path) {
    var parts = String(path).split(/[\\/]+/).filter(function(p) {
      return p && p !== '.' && p !== '..' && p.indexOf('\0') < 0;
    });
    if (parts.length < 2 || parts.length > MAX_DEPTH) return null;
    return parts;
  }

  function write(parts, bytes) {
    var dir = '/save/songs/' + parts.slice(0, -1).join('/');
    FS.mkdirTree(dir);
    FS.writeFile(dir + '/' + parts[parts.length - 1], bytes);
  }

  var state = {added: 0, skipped: 0, problems: []};
  function skip(what, why) {
    state.skipped++;
    if (state.problems.length < 20) state.problems.push(what + ': ' + why);
    console.warn('trifret: ' + what + ': ' + why);
  }

  async function addFiles(files) {
    var total = 0, count = 0;
    for (var i = 0; i < files.length; i++) {
      var f = files[i];
      var parts = clean(f.webkitRelativePath || f.name);
      if (!parts) continue;
      var max = limit(parts[parts.length - 1]);
      if (!max) continue;
      if (f.size > max) { skip(parts.join('/'), 'too large'); continue; }
      if ((total += f.size) > MAX_TOTAL || ++count > MAX_FILES) {
        skip(parts.join('/'), 'more than the page keeps at once');
        break;
      }
      write(parts, new Uint8Array(await f.arrayBuffer()));
      state.added++;
    }
  }

  // Inflates at most max bytes of a raw deflate stream; null when it would be more.
  async function inflate(bytes, max) {
    var reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'))
        .getReader();
    var chunks = [], size = 0;
    for (;;) {
      var r = await reader.read();
      if (r.done) break;
      size += r.value.length;
      if (size > max) { reader.cancel(); return null; }
      chunks.push(r.value);
    }
    var out = new Uint8Array(size), at = 0;
    chunks.forEach(function(c) { out.set(c, at); at += c.length; });
    return out;
  }

  // A .zip: its central directory, then each entry a song uses from its local header on.
  async function addZip(file) {
    var base = file.name.replace(/\.zip$/i, '') || 'songs';
    var buf = new Uint8Array(await file.arrayBuffer());
    var view = new DataView(buf.buffer);
    var end = -1;
    for (var i = buf.length - 22; i >= Math.max(0, buf.length - 65557); i--) {
      if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) { skip(file.name, 'not a .zip file'); return; }
    var entries = view.getUint16(end + 10, true);
    var at = view.getUint32(end + 16, true);
    var decoder = new TextDecoder();
    var total = 0;
    for (var e = 0; e < entries && e < MAX_FILES; e++) {
      if (at + 46 > buf.length || view.getUint32(at, true) !== 0x02014b50) {
        skip(file.name, 'a broken directory');
        return;
      }
      var method = view.getUint16(at + 10, true);
      var packed = view.getUint32(at + 20, true);
      var size = view.getUint32(at + 24, true);
      var nameLen = view.getUint16(at + 28, true);
      var extraLen = view.getUint16(at + 30, true);
      var commentLen = view.getUint16(at + 32, true);
      var local = view.getUint32(at + 42, true);
      var name = decoder.decode(buf.subarray(at + 46, at + 46 + nameLen));
      at += 46 + nameLen + extraLen + commentLen;
      var parts = clean(base + '/' + name);
      if (!parts || /\/$/.test(name)) continue;
      var max = limit(parts[parts.length - 1]);
      if (!max) continue;
      var what = file.name + ': ' + name;
      if (size > max || packed > buf.length) { skip(what, 'too large'); continue; }
      if ((total += size) > MAX_TOTAL) { skip(what, 'more than the page keeps at once'); break; }
      if (local + 30 > buf.length || view.getUint32(local, true) !== 0x04034b50) {
        skip(what, 'a broken entry');
        continue;
      }
      var from = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (from + packed > buf.length) { skip(what, 'cut short'); continue; }
      var data = buf.subarray(from, from + packed);
      var bytes = null;
      if (method === 0) {
        bytes = packed <= max ? data.slice() : null;
      } else if (method === 8) {
        try { bytes = await inflate(data, max); } catch (err) { skip(what, 'does not inflate'); continue; }
      } else {
        skip(what, 'packed in a way the page cannot read');
        continue;
      }
      if (!bytes) { skip(what, 'too large'); continue; }
      write(parts, bytes);
      state.added++;
    }
  }

  function picker(attrs, handle) {
    var input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    Object.keys(attrs).forEach(function(k) { input.setAttribute(k, attrs[k]); });
    input.style.display = 'none';
    input.addEventListener('change', function() {
      var files = Array.prototype.slice.call(input.files);
      input.value = '';
      if (files.length) run(function() { return handle(files); });
    });
    document.body.appendChild(input);
    return input;
  }

  var busy = false, picks = 0;
  async function run(job) {
    if (busy) return;
    busy = true;
    state = {added: 0, skipped: 0, problems: []};
    panel.style.display = 'none';
    button.textContent = '…';
    try {
      await job();
    } catch (err) {
      skip('picked files', String(err && err.message || err));
    }
    busy = false;
    button.textContent = '+ SONGS';
    Module._tf_web_songs_added();
    state.done = ++picks;  // how many picks have been stored so far
    Module.tfSongs.last = state;
  }

  var button, panel, folderInput, zipInput;
  function build() {
    folderInput = picker({webkitdirectory: '', directory: ''}, addFiles);
    zipInput = picker({accept: '.zip,application/zip'}, async function(files) {
      for (var i = 0; i < files.length; i++) await addZip(files[i]);
    });
    button = document.createElement('button');
    button.id = 'songs-button';
    button.textContent = '+ SONGS';
    button.style.cssText = 'position:fixed;display:none;z-index:5;margin:0;padding:0;' +
        'font:bold 14px sans-serif;line-height:1.1;white-space:normal;color:#fff;' +
        'background:rgba(0,0,0,0.6);border:2px solid #fff;border-radius:6px;' +
        'touch-action:manipulation;box-sizing:border-box';
    panel = document.createElement('div');
    panel.id = 'songs-panel';
    panel.style.cssText = 'position:fixed;display:none;z-index:6;left:50%;top:50%;' +
        'transform:translate(-50%,-50%);background:rgba(0,0,0,0.9);border:2px solid #fff;' +
        'border-radius:8px;padding:16px;text-align:center;font:bold 18px sans-serif';
    panel.innerHTML = '<div style="margin-bottom:12px">Add your own songs</div>';
    [['songs-folder', 'A folder of songs', function() { folderInput.click(); }],
     ['songs-zip', 'A .zip of songs', function() { zipInput.click(); }],
     ['songs-cancel', 'Cancel', function() { panel.style.display = 'none'; }]].forEach(function(b) {
      var el = document.createElement('button');
      el.id = b[0];
      el.textContent = b[1];
      el.style.cssText = 'display:block;width:100%;margin:8px 0;padding:10px;font:inherit';
      el.addEventListener('click', b[2]);
      panel.appendChild(el);
    });
    button.addEventListener('click', function() { if (!busy) panel.style.display = 'block'; });
    // The game takes every touch on the canvas; these are the page's own.
    [button, panel].forEach(function(el) {
      ['touchstart', 'touchend', 'pointerdown', 'pointerup', 'mousedown', 'mouseup'].forEach(
          function(type) { el.addEventListener(type, function(e) { e.stopPropagation(); }); });
      document.body.appendChild(el);
    });
    window.addEventListener('resize', place);
  }

  // The button where the game's screen leaves it room (rect: x1, y1, x2, y2 in the game's 480 x 800
  // units, letterboxed in the safe area as the game's picture is), at least a finger's size
  // (44 CSS pixels a side), its text at least 12 pixels, and never over the banner (320 x 50
  // pixels at the top of the safe area, centred), where a tap would reach it instead.
  var MIN_PX = 44, BANNER_W = 320, BANNER_H = 50;
  var rect = [404, 44, 476, 104];
  function place() {
    var canvas = Module.canvas;
    if (!button || !canvas) return;
    var w = canvas.clientWidth, h = canvas.clientHeight;
    var safe = (window.trifretPage && trifretPage.safeArea && trifretPage.safeArea()) || [0, 0, 0, 0];
    var sw = Math.max(1, w - safe[0] - safe[2]), sh = Math.max(1, h - safe[1] - safe[3]);
    var s = Math.min(sw / 480, sh / 800);
    var x0 = safe[0] + (sw - 480 * s) / 2, y0 = safe[1] + (sh - 800 * s) / 2;
    var left = x0 + rect[0] * s, top = y0 + rect[1] * s;
    var bw = (rect[2] - rect[0]) * s, bh = (rect[3] - rect[1]) * s;
    if (bw < MIN_PX) { left -= (MIN_PX - bw) / 2; bw = MIN_PX; }
    if (bh < MIN_PX) { top -= (MIN_PX - bh) / 2; bh = MIN_PX; }
    var bannerLeft = safe[0] + (sw - BANNER_W) / 2, bannerBottom = safe[1] + BANNER_H;
    if (top < bannerBottom + 2 && left < bannerLeft + BANNER_W && left + bw > bannerLeft)
      top = bannerBottom + 2;
    left = Math.max(0, Math.min(left, w - bw));
    button.style.left = left + 'px';
    button.style.top = top + 'px';
    button.style.width = bw + 'px';
    button.style.height = bh + 'px';
    button.style.fontSize = Math.max(12, 14 * s) + 'px';
  }

  Module.tfSongs = {
    // The game calls this whenever its screen changes, with where the button goes on it.
    screen: function(name, where) {
      if (!button) build();
      if (where && where[2] > where[0]) rect = where;
      place();
      var shown = !!SONG_SCREENS[name];
      button.style.display = shown ? 'block' : 'none';
      if (!shown) panel.style.display = 'none';
    },
    last: null,
  };
})();
