// Where the page keeps the songs added with "+ SONGS": in IndexedDB, not in the page's memory.
//
// Each song file is one record of the database "trifret-songs" (store "files", keyed by its path
// under /songs): its bytes as a Blob, which the browser keeps on disk, and its size. When the page
// opens, the small files a song list needs (song.ini, the chart, the label) are read into the
// game's files under /songs; of each recording only its first and last pages go there (what the
// song list reads of it). A song's recordings are read whole when it is played (need()), and
// dropped from memory again when another song is (only the song being played is kept whole).
//
// Every kept byte counts against one budget, 1 GiB for all stored songs. Without IndexedDB (some
// private windows) the songs live in the page's memory for as long as it is open, as before.
//
// Songs stored by earlier builds, with the progress file in the save folder's database, are moved
// here once, file by file, before that database is read (so they never all come into memory).
Module.tfSongStore = (function() {
  var DB = 'trifret-songs', STORE = 'files';
  var ROOT = '/songs';
  var MAX_TOTAL = 1024 << 20;
  var HEAD = 4096;  // the first page of a recording, and the identification header in it
  var TAIL = 65536;  // room for the last page, which holds the recording's length

  var db = null;   // null: no IndexedDB, the songs are in memory only
  var index = {};  // path -> {size, whole: its bytes are in the game's files}
  var total = 0;
  var loads = {};  // path -> {got, total, error, promise}
  var wanted = [];  // the recordings of the song being played
  var counters = {stored: 0, read: 0, dropped: 0, migrated: 0, failed: 0};

  function request(r) {
    return new Promise(function(resolve, reject) {
      r.onsuccess = function() { resolve(r.result); };
      r.onerror = function() { reject(r.error); };
    });
  }
  function done(tx) {
    return new Promise(function(resolve, reject) {
      tx.oncomplete = function() { resolve(); };
      tx.onerror = tx.onabort = function() { reject(tx.error || new Error('aborted')); };
    });
  }
  function openDb(name, version, upgrade) {
    return new Promise(function(resolve, reject) {
      var r = version ? indexedDB.open(name, version) : indexedDB.open(name);
      r.onupgradeneeded = function() { if (upgrade) upgrade(r.result); };
      r.onsuccess = function() { resolve(r.result); };
      r.onerror = function() { reject(r.error); };
      r.onblocked = function() { reject(new Error('the database is held by another tab')); };
    });
  }

  function isRecording(path) {
    return /\.ogg$/i.test(path);
  }
  function full(path) {
    return ROOT + '/' + path;
  }

  // Writes a file of the game's, its folders made; false (and why, on standard error) when a file
  // or folder of another kind is in the way.
  function writeFile(path, bytes) {
    var parts = path.split('/');
    try {
      FS.mkdirTree(ROOT + '/' + parts.slice(0, -1).join('/'));
      FS.writeFile(full(path), bytes);
      return true;
    } catch (e) {
      console.warn('trifret: songs/' + path + ': cannot be written (a file and a folder of that name?)');
      return false;
    }
  }

  // What of a recording the song list reads: its first bytes and its last page, one after the
  // other (the bytes in between are read when it is played).
  async function outline(blob) {
    if (blob.size <= HEAD + TAIL) return new Uint8Array(await blob.arrayBuffer());
    var head = new Uint8Array(await blob.slice(0, HEAD).arrayBuffer());
    var tail = new Uint8Array(await blob.slice(blob.size - TAIL).arrayBuffer());
    for (var at = tail.length - 27; at >= 0; --at) {
      if (tail[at] === 0x4f && tail[at + 1] === 0x67 && tail[at + 2] === 0x67 && tail[at + 3] === 0x53) {
        tail = tail.subarray(at);
        break;
      }
    }
    var out = new Uint8Array(head.length + tail.length);
    out.set(head, 0);
    out.set(tail, head.length);
    return out;
  }

  // The game's copy of a stored file, as the song list wants it.
  async function place(path, blob) {
    if (isRecording(path)) {
      writeFile(path, await outline(blob));
      index[path].whole = false;
    } else {
      writeFile(path, new Uint8Array(await blob.arrayBuffer()));
      index[path].whole = true;
    }
  }

  // Moves songs an earlier build kept in the save folder's database (IDBFS, keys "/save/songs/…").
  async function migrate() {
    if (indexedDB.databases) {
      var names = (await indexedDB.databases()).map(function(d) { return d.name; });
      if (names.indexOf('/save') < 0) return;
    }
    var old;
    try {
      old = await openDb('/save');
    } catch (e) {
      return;
    }
    try {
      if (!old.objectStoreNames.contains('FILE_DATA')) return;
      var range = IDBKeyRange.bound('/save/songs/', '/save/songs/\uffff');
      var keys = await request(old.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys(range));
      for (var i = 0; i < keys.length; i++) {
        var entry = await request(old.transaction('FILE_DATA').objectStore('FILE_DATA').get(keys[i]));
        if (entry && entry.contents) {
          var path = keys[i].slice('/save/songs/'.length);
          var bytes = entry.contents instanceof Uint8Array ? entry.contents : new Uint8Array(entry.contents);
          await put(path, new Blob([bytes]), bytes.length);
          counters.migrated++;
        }
        var tx = old.transaction('FILE_DATA', 'readwrite');
        tx.objectStore('FILE_DATA').delete(keys[i]);
        await done(tx);
      }
      // The folder entry itself.
      var last = old.transaction('FILE_DATA', 'readwrite');
      last.objectStore('FILE_DATA').delete('/save/songs');
      await done(last);
    } finally {
      old.close();
    }
  }

  // Keeps one file (replacing one of the same path). The caller has checked the budget.
  async function put(path, blob, size) {
    if (!db) {
      index[path] = index[path] || {size: 0};
      total += size - index[path].size;
      index[path].size = size;
      writeFile(path, new Uint8Array(await blob.arrayBuffer()));
      index[path].whole = true;
      return;
    }
    var tx = db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).put({size: size, blob: blob}, path);
    await done(tx);
    var before = index[path] ? index[path].size : 0;
    index[path] = {size: size, whole: false};
    total += size - before;
    counters.stored++;
    await place(path, blob);
  }

  // Reads what the song list needs of every stored song into the game's files.
  async function load() {
    FS.mkdirTree(ROOT);
    if (typeof indexedDB === 'undefined') return;
    try {
      db = await openDb(DB, 1, function(d) { d.createObjectStore(STORE); });
    } catch (e) {
      console.warn('trifret: no storage for songs (' + (e && e.message || e) + '); added songs last as long as the page');
      db = null;
      return;
    }
    try {
      await migrate();
    } catch (e) {
      console.warn('trifret: songs of an earlier visit could not be moved:', e);
    }
    var keys = await request(db.transaction(STORE).objectStore(STORE).getAllKeys());
    for (var i = 0; i < keys.length; i++) {
      // One record at a time: a record is its size and a handle on its bytes, not the bytes.
      var rec = await request(db.transaction(STORE).objectStore(STORE).get(keys[i]));
      if (!rec || !(rec.blob instanceof Blob)) continue;
      index[keys[i]] = {size: rec.size, whole: false};
      total += rec.size;
      try {
        await place(keys[i], rec.blob);
      } catch (e) {
        counters.failed++;
        console.warn('trifret: songs/' + keys[i] + ': cannot be read from the storage:', e);
      }
    }
  }

  function dropWhole(path) {
    var e = index[path];
    if (!e || !e.whole || !isRecording(path) || !db) return;
    db.transaction(STORE).objectStore(STORE).get(path).onsuccess = function(ev) {
      var rec = ev.target.result;
      if (!rec || wanted.indexOf(path) >= 0) return;
      outline(rec.blob).then(function(bytes) {
        if (wanted.indexOf(path) >= 0) return;
        writeFile(path, bytes);
        e.whole = false;
        counters.dropped++;
      });
    };
  }

  var api = {
    root: ROOT,
    maxTotal: MAX_TOTAL,
    load: load,
    put: put,
    // Whether a file of this path may be kept: '' or why not (a file where a folder is wanted,
    // or the other way round).
    conflict: function(path) {
      var parts = path.split('/');
      for (var i = 1; i < parts.length; i++) {
        var folder = parts.slice(0, i).join('/');
        if (index[folder]) return 'a file named ' + parts[i - 1] + ' is in the way';
      }
      var prefix = path + '/';
      for (var p in index) {
        if (p.lastIndexOf(prefix, 0) === 0) return 'a folder of that name is there already';
      }
      return '';
    },
    size: function(path) { return index[path] ? index[path].size : 0; },
    total: function() { return total; },
    persistent: function() { return !!db; },
    // The recordings of the song about to be played (paths in the game's files), all at once: 1
    // once every one of them that is ours is whole in the game's files, 0 while they are read. The
    // recordings of every other song leave memory (their outlines stay for the song list).
    use: function(paths) {
      wanted = paths.filter(function(p) { return p.lastIndexOf(ROOT + '/', 0) === 0; })
                   .map(function(p) { return p.slice(ROOT.length + 1); })
                   .filter(function(p) { return !!index[p]; });
      for (var p in index) {
        if (wanted.indexOf(p) < 0) dropWhole(p);
      }
      var all = 1;
      wanted.forEach(function(rel) {
        var e = index[rel];
        if (e.whole) return;
        all = 0;
        if (loads[rel] && !loads[rel].error) return;
        if (loads[rel] && loads[rel].error && !loads[rel].again) return;  // until retry()
        var l = loads[rel] = {got: 0, total: e.size, error: ''};
        request(db.transaction(STORE).objectStore(STORE).get(rel))
            .then(function(rec) {
              if (!rec) throw new Error('it is no longer stored');
              return rec.blob.arrayBuffer();
            })
            .then(function(buffer) {
              if (!writeFile(rel, new Uint8Array(buffer))) throw new Error('it cannot be written');
              e.whole = true;
              counters.read++;
              delete loads[rel];
              // Asked for meanwhile by another song: back to the outline.
              if (wanted.indexOf(rel) < 0) dropWhole(rel);
            })
            .catch(function(err) {
              l.error = 'it could not be read from the storage: ' + (err && err.message || err);
              counters.failed++;
              console.warn('trifret: songs/' + rel + ': ' + l.error);
            });
      });
      return all;
    },
    // The wait's figures for the song being started.
    wait: function() {
      var got = 0, sum = 0, error = '';
      wanted.forEach(function(p) {
        var e = index[p];
        if (!e) return;
        sum += e.size;
        if (e.whole) got += e.size;
        else if (loads[p]) {
          got += loads[p].got;
          if (loads[p].error) error = loads[p].error;
        }
      });
      return {got: got, total: sum, error: error};
    },
    retry: function() {
      for (var p in loads) if (loads[p].error) loads[p].again = true;
    },
    state: function() {
      var whole = 0, files = 0, inMemory = 0;
      for (var p in index) {
        files++;
        if (index[p].whole) {
          whole++;
          if (isRecording(p)) inMemory += index[p].size;
        }
      }
      return {files: files, whole: whole, recordings_in_memory: inMemory, total: total,
              persistent: !!db, counters: counters};
    },
  };
  return api;
})();
