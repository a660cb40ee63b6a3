// Your own songs in the browser: a "+ SONGS" button in the top right corner of the song-select
// pages opens a file picker for a folder of song folders or a .zip of them. The song files go into
// the page's storage (songstore.js), the small ones a song list reads also into the game's files
// under /songs, so they are there after a reload; then the game reads its songs again.
//
// Everything picked is untrusted: only the files a song folder uses are kept (song.ini,
// notes.mid, notes.chart, .ogg recordings, label.png, album.png), each within a size bound and
// all of them within one budget for every stored song, paths lose every "." and ".." part, and a
// .zip is read by slices and entry by entry with what comes out counted as it inflates (zip.js).
// A file that cannot be kept is one line (on the page, and on the console), and the rest goes on.
//
// The page stays responsive meanwhile (every slice read and every record stored waits for the
// browser, which lets the game's frames in), and a bar shows how far it has got.
(function() {
  var LIMITS = {
    'song.ini': 256 << 10, 'notes.mid': 8 << 20, 'notes.chart': 8 << 20,
    'label.png': 4 << 20, 'album.png': 4 << 20, ogg: 64 << 20,
  };
  var MAX_FILES = 20000;
  var MAX_DEPTH = 12;
  var SONG_SCREENS = {room1: true, Menu2: true, MenuImportadas: true};

  // The bound for a file of this name, or 0 for a file no song uses.
  function limit(name) {
    var n = name.toLowerCase();
    if (LIMITS.hasOwnProperty(n)) return LIMITS[n];
    return /\.ogg$/.test(n) ? LIMITS.ogg : 0;
  }

  // A picked path as folders under /songs, or null when nothing of it is left.
  function clean(path) {
    var parts = String(path).split(/[\\/]+/).filter(function(p) {
      return p && p !== '.' && p !== '..' && p.indexOf('\0') < 0;
    });
    if (parts.length < 2 || parts.length > MAX_DEPTH) return null;
    return parts;
  }

  var state = {added: 0, skipped: 0, problems: []};
  function skip(what, why) {
    state.skipped++;
    if (state.problems.length < 20) state.problems.push(what + ': ' + why);
    console.warn('trifret: ' + what + ': ' + why);
  }

  var progress = {done: 0, total: 0, files: 0};
  function showProgress() {
    if (!bar) return;
    bar.style.display = 'block';
    var share = progress.total ? Math.min(1, progress.done / progress.total) : 0;
    bar.firstChild.style.width = Math.round(100 * share) + '%';
    bar.lastChild.textContent = 'Adding songs: ' + Math.round(100 * share) + ' % (' +
                                progress.files + (progress.files === 1 ? ' file)' : ' files)');
  }

  var store = Module.tfSongStore;
  function fullUp() {
    return 'more than the page keeps (' + Math.round(store.maxTotal / (1 << 20)) + ' MiB of songs in all)';
  }
  // What a kept file may still take: the budget less what is stored, what it replaces given back.
  function budgetFor(path) {
    return {left: store.maxTotal - store.total() + store.size(path)};
  }

  // Keeps one picked or unpacked file; the bytes come by pieces through the returned sink, then
  // done() stores them. Nothing is stored of a file that failed.
  function collector() {
    var parts = [], blobs = [], pending = 0, size = 0;
    return {
      sink: async function(bytes) {
        parts.push(bytes.slice ? bytes : new Uint8Array(bytes));
        pending += bytes.length;
        size += bytes.length;
        // Every few megabytes into a Blob, which the browser keeps out of the page's memory.
        if (pending >= (4 << 20)) {
          blobs.push(new Blob(parts));
          parts = [];
          pending = 0;
        }
      },
      blob: function() {
        return new Blob(blobs.concat(parts));
      },
      size: function() {
        return size;
      },
    };
  }

  async function keep(parts, blob, size) {
    await store.put(parts.join('/'), blob, size);
    state.added++;
    progress.files++;
    persist();
  }

  async function addFiles(files) {
    var wanted = [];
    for (var i = 0; i < files.length && wanted.length < MAX_FILES; i++) {
      var parts = clean(files[i].webkitRelativePath || files[i].name);
      if (parts && limit(parts[parts.length - 1])) wanted.push([files[i], parts]);
    }
    progress = {done: 0, total: 0, files: 0};
    wanted.forEach(function(w) { progress.total += w[0].size; });
    for (var k = 0; k < wanted.length; k++) {
      var f = wanted[k][0], p = wanted[k][1], path = p.join('/');
      progress.done += f.size;
      showProgress();
      var conflict = store.conflict(path);
      if (conflict) { skip(path, conflict); continue; }
      if (f.size > limit(p[p.length - 1])) { skip(path, 'too large'); continue; }
      if (f.size > budgetFor(path).left) {
        skip(path, fullUp());
        continue;
      }
      // The picked file is a Blob already: stored as it is, never read whole into the page.
      try {
        await keep(p, f, f.size);
      } catch (err) {
        skip(path, 'could not be stored: ' + (err && err.message || err));
      }
    }
  }

  // A .zip, read by slices of the picked file.
  async function addZip(file) {
    var base = file.name.replace(/\.zip$/i, '') || 'songs';
    var source = {
      size: file.size,
      read: function(at, length) {
        return file.slice(at, at + length).arrayBuffer().then(function(b) {
          return new Uint8Array(b);
        });
      },
    };
    var listed;
    try {
      listed = await Module.tfZip.list(source);
    } catch (err) {
      if (!(err instanceof Module.tfZip.Refusal)) throw err;
      skip(file.name, err.why);
      return;
    }
    listed.problems.forEach(function(p) { skip(file.name, p); });
    var wanted = [];
    listed.entries.forEach(function(e) {
      if (/\/$/.test(e.name) || wanted.length >= MAX_FILES) return;
      var parts = clean(base + '/' + e.name);
      if (parts && limit(parts[parts.length - 1])) wanted.push([e, parts]);
    });
    progress = {done: 0, total: 0, files: 0};
    wanted.forEach(function(w) { progress.total += w[0].packed; });
    // However it is built, the archive may not inflate to much more than it can keep.
    var work = {left: 2 * store.maxTotal};
    for (var k = 0; k < wanted.length; k++) {
      var entry = wanted[k][0], parts = wanted[k][1], path = parts.join('/');
      var what = file.name + ': ' + entry.name;
      showProgress();
      var conflict = store.conflict(path);
      if (conflict) {
        skip(what, conflict);
      } else {
        var into = collector();
        try {
          await Module.tfZip.extract(
              source, entry,
              {max: limit(parts[parts.length - 1]), budget: budgetFor(path), work: work},
              into.sink);
          await keep(parts, into.blob(), into.size());
        } catch (err) {
          if (err instanceof Module.tfZip.Refusal) {
            skip(what, err.why === 'more than the page keeps' ? fullUp() : err.why);
          } else {
            skip(what, 'could not be stored: ' + (err && err.message || err));
          }
        }
      }
      progress.done += entry.packed;
    }
  }

  // The songs kept are worth more than a cache: ask the browser not to clear them when it runs
  // short of room (once, after the first thing kept).
  var persisted = false;
  function persist() {
    if (persisted) return;
    persisted = true;
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().catch(function() {});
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

  var busy = false, picks = 0, summaryTimer = 0;
  async function run(job) {
    if (busy) return;
    busy = true;
    clearTimeout(summaryTimer);
    state = {added: 0, skipped: 0, problems: []};
    panel.style.display = 'none';
    button.textContent = '…';
    progress = {done: 0, total: 0, files: 0};
    bar.style.display = 'block';
    showProgress();
    try {
      await job();
    } catch (err) {
      skip('picked files', String(err && err.message || err));
    }
    busy = false;
    button.textContent = '+ SONGS';
    // What came of it, for a while: how many files were kept, and why the others were not.
    clearTimeout(summaryTimer);
    if (state.skipped) {
      bar.firstChild.style.width = '100%';
      bar.lastChild.textContent = 'Added ' + state.added + (state.added === 1 ? ' file' : ' files') +
          '; not kept: ' + state.skipped + ' (' + state.problems[0] + ')';
      summaryTimer = setTimeout(function() { bar.style.display = 'none'; }, 8000);
    } else {
      bar.style.display = 'none';
    }
    Module._tf_web_songs_added();
    state.done = ++picks;  // how many picks have been stored so far
    Module.tfSongs.last = state;
  }

  var button, panel, bar, folderInput, zipInput;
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
    // iPhones and iPads pick files only, never a folder: a .zip there.
    var ios = /iPad|iPhone|iPod/.test(navigator.userAgent) ||
              (/Macintosh/.test(navigator.userAgent) && navigator.maxTouchPoints > 1);
    [['songs-folder', 'A folder of songs', function() { folderInput.click(); }],
     ['songs-zip', 'A .zip of songs', function() { zipInput.click(); }],
     ['songs-cancel', 'Cancel', function() { panel.style.display = 'none'; }]].forEach(function(b) {
      if (ios && b[0] === 'songs-folder') return;
      var el = document.createElement('button');
      el.id = b[0];
      el.textContent = b[1];
      el.style.cssText = 'display:block;width:100%;margin:8px 0;padding:10px;font:inherit;min-height:44px';
      el.addEventListener('click', b[2]);
      panel.appendChild(el);
    });
    // How far an addition has got: a bar and a line across the bottom of the screen, over the
    // game, which goes on beneath.
    bar = document.createElement('div');
    bar.id = 'songs-progress';
    bar.style.cssText = 'position:fixed;display:none;z-index:6;left:12px;right:12px;' +
        'bottom:calc(12px + env(safe-area-inset-bottom, 0px));padding:8px 12px;' +
        'background:rgba(0,0,0,0.8);border:2px solid #fff;border-radius:8px;' +
        'font:bold 14px sans-serif;pointer-events:none';
    bar.innerHTML = '<div style="height:6px;width:0;background:#f2c818;margin-bottom:6px"></div><div></div>';
    button.addEventListener('click', function() { if (!busy) panel.style.display = 'block'; });
    // The game takes every touch on the canvas; these are the page's own.
    [button, panel].forEach(function(el) {
      ['touchstart', 'touchend', 'pointerdown', 'pointerup', 'mousedown', 'mouseup'].forEach(
          function(type) { el.addEventListener(type, function(e) { e.stopPropagation(); }); });
      document.body.appendChild(el);
    });
    document.body.appendChild(bar);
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
    busy: function() { return busy; },
    progress: function() { return progress; },
  };
})();
