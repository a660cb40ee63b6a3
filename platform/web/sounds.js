// The songs' recordings do not come with the page: each is fetched when it is wanted and written
// into the game's files (/assets/sounds), where the mixer opens it like any other file.
//
// - use(paths): the game waits for a song start; its recordings go first, and background fetches
//   that would share the line with them are stopped (and queued again). Only the song being
//   played is kept in memory: the recordings of every other song leave the game's files (they
//   stay in the cache). The recordings of songs added with "+ SONGS" come from their storage
//   (songstore.js) the same way.
// - background(paths): while the player is on the menus, the few recordings the screen leads to
//   go into the cache (not into memory) ahead of their choice; none when the browser asks to save
//   data, or where the page has no cache; an empty list starts nothing new (during play).
// - A recording counts only when it is whole: the size the build recorded, ending in the last page
//   of its stream. A failed, refused, stalled or cut fetch leaves nothing behind; the wait shows it
//   and retry() tries the song's recordings again.
// - Where the page may keep files (a secure context), every whole recording also goes into the
//   cache "trifret-sounds", which the next visit reads first, online or not (sw.js keeps it).
//
// Module.tfSoundFiles (written by the build): file name -> [url, bytes].
Module.tfSounds = (function() {
  var kParallel = 2;
  var kStallMs = 15000;  // no byte for this long: the fetch is given up
  var entries = null, byPath = {};
  var order = [];  // background, nearest first
  // The build's table may be read in after this file: it is looked at on first use.
  function init() {
    if (entries) return;
    entries = [];
    var files = Module.tfSoundFiles || {};
    Object.keys(files).sort().forEach(function(name) {
      var e = {
        path: '/assets/sounds/' + name, url: files[name][0], total: files[name][1], got: 0,
        state: 'idle', urgent: false, error: '', abort: null, attempt: 0, failures: 0,
      };
      entries.push(e);
      byPath[e.path] = e;
    });
  }
  var counters = {fetched: 0, cached: 0, failed: 0, bytes: 0, dropped: 0};
  var kCache = 'trifret-sounds';
  var store = typeof caches !== 'undefined' && window.isSecureContext;

  function kept(e) {
    if (!store) return Promise.resolve(null);
    return caches.open(kCache)
        .then(function(c) { return c.match(e.url); })
        .then(function(r) { return r ? r.arrayBuffer() : null; })
        .then(function(b) { return b && new Uint8Array(b); })
        .catch(function() { return null; });
  }

  function keep(e, bytes) {
    if (!store) return;
    var headers = {'Content-Type': 'audio/ogg', 'Content-Length': String(bytes.length)};
    caches.open(kCache)
        .then(function(c) { return c.put(e.url, new Response(bytes, {headers: headers})); })
        .catch(function(err) { console.warn('trifret: could not keep ' + e.url + ':', err); });
  }

  // The stream's last page carries the end-of-stream flag and ends the file.
  function whole(bytes, total) {
    if (bytes.length !== total) return false;
    for (var at = bytes.length - 27; at >= 0 && at >= bytes.length - 65307; --at) {
      if (bytes[at] === 0x4f && bytes[at + 1] === 0x67 && bytes[at + 2] === 0x67 &&
          bytes[at + 3] === 0x53) {
        var segments = bytes[at + 26], length = 27 + segments;
        for (var i = 0; i < segments; ++i) length += bytes[at + 27 + i];
        if (at + length === bytes.length) return (bytes[at + 5] & 4) !== 0;
      }
    }
    return false;
  }

  // Offline, nothing is fetched ahead; back online, what the screen leads to is.
  var wantedAhead = [];
  window.addEventListener('online', function() {
    if (entries) api.background(wantedAhead);
  });

  // The player's browser asks pages to spare the network.
  function savingData() {
    return !!(navigator.connection && navigator.connection.saveData);
  }

  function fetchOne(e) {
    var mine = ++e.attempt;  // a stopped attempt's late callbacks leave the next one alone
    function current() { return e.attempt === mine && e.state === 'loading'; }
    e.state = 'loading';
    e.got = 0;
    e.error = '';
    var ctl = new AbortController(), timer = 0, given_up = false;
    function alive() {
      clearTimeout(timer);
      timer = setTimeout(function() {
        given_up = true;
        ctl.abort();
      }, kStallMs);
    }
    e.abort = function() {
      e.state = 'idle';
      ctl.abort();
    };
    // In the background, a recording the cache has is left there.
    var inCache = e.urgent || !store ? Promise.resolve(false) : caches.open(kCache).then(function(c) {
      return c.match(e.url);
    }).then(function(r) { return !!r; }, function() { return false; });
    inCache
        .then(function(there) {
          if (there) return {cachedOnly: true};
          return kept(e);
        })
        .then(function(bytes) {
          if (bytes && bytes.cachedOnly) return bytes;
          if (bytes && whole(bytes, e.total)) {
            counters.cached++;
            return {bytes: bytes, fresh: false};
          }
          if (!current()) throw new Error('stopped');
          alive();
          // After a failure, past any copy the browser or a proxy kept of the bad download.
          var how = {signal: ctl.signal, cache: e.failures ? 'reload' : 'default'};
          return fetch(e.url, how).then(function(response) {
            if (!response.ok) throw new Error('the server answered ' + response.status);
            var reader = response.body.getReader(), parts = [];
            function next() {
              return reader.read().then(function(r) {
                if (r.done) return parts;
                parts.push(r.value);
                e.got += r.value.length;
                alive();
                return next();
              });
            }
            return next().then(function(parts) {
              var bytes = new Uint8Array(e.got), at = 0;
              parts.forEach(function(p) {
                bytes.set(p, at);
                at += p.length;
              });
              if (!whole(bytes, e.total)) throw new Error('the download was cut short');
              counters.fetched++;
              counters.bytes += bytes.length;
              return {bytes: bytes, fresh: true};
            });
          });
        })
        .then(function(r) {
          if (!current()) return;
          // Left in the cache; read from there once chosen (pump, below, does if it is now).
          if (r.cachedOnly) {
            e.state = 'cached';
            return;
          }
          if (r.fresh) keep(e, r.bytes);
          e.got = e.total;
          // Fetched ahead of its choice: kept in the cache only, read from it when chosen.
          if (!e.urgent && store) {
            e.state = 'cached';
            return;
          }
          FS.writeFile(e.path, r.bytes);
          e.state = 'ready';
        })
        .catch(function(err) {
          if (!current()) return;  // stopped to make way: queued again
          e.state = 'failed';
          e.failures++;
          e.error = given_up ? 'the download stalled' : (err && err.message) || String(err);
          counters.failed++;
          console.warn('trifret: ' + e.url + ': ' + e.error);
        })
        .finally(function() {
          clearTimeout(timer);
          if (e.attempt === mine) e.abort = null;
          pump();
        });
  }

  function pump() {
    var waiting = entries.some(function(e) { return e.urgent && e.state !== 'ready'; });
    if (waiting) {
      entries.forEach(function(e) {
        if (e.state === 'loading' && !e.urgent) e.abort();
      });
    }
    var queue = entries.filter(function(e) {
      return e.urgent && (e.state === 'idle' || e.state === 'cached');
    });
    // Until the game has settled the wait (and said what comes next: during play, nothing), the
    // background stays where it is.
    if (!entries.some(function(e) { return e.urgent; })) {
      order.forEach(function(e) {
        if (e.state === 'idle') queue.push(e);
      });
    }
    var busy = entries.filter(function(e) { return e.state === 'loading'; }).length;
    while (busy < kParallel && queue.length) {
      fetchOne(queue.shift());
      ++busy;
    }
  }

  function urgent() {
    return entries.filter(function(e) { return e.urgent; });
  }

  var api = {
    use: function(paths) {
      var mine = paths.map(function(p) { return byPath[p]; }).filter(Boolean);
      // Every other song's recordings leave memory; the cache still has them.
      if (store) {
        entries.forEach(function(e) {
          if (e.state === 'ready' && mine.indexOf(e) < 0) {
            try {
              FS.unlink(e.path);
            } catch (err) {
              // not there
            }
            e.state = 'cached';
            counters.dropped++;
          }
        });
      }
      var all = Module.tfSongStore ? Module.tfSongStore.use(paths) : 1;
      mine.forEach(function(e) {
        if (e.state === 'ready') return;
        all = 0;
        if (!e.urgent) {
          e.urgent = true;
          if (e.state === 'failed') e.state = 'idle';  // a new choice of the song tries again
        }
      });
      pump();
      return all;
    },
    // The wait is over (the song started, or the player went back).
    settle: function() {
      entries.forEach(function(e) { e.urgent = false; });
      pump();
    },
    retry: function() {
      urgent().forEach(function(e) {
        if (e.state === 'failed') e.state = 'idle';
      });
      if (Module.tfSongStore) Module.tfSongStore.retry();
      pump();
    },
    background: function(paths) {
      wantedAhead = paths;
      order = store && !savingData() && navigator.onLine !== false ?
          paths.map(function(p) { return byPath[p]; }).filter(Boolean) : [];
      // A recording that failed on an earlier screen gets another chance on this one.
      order.forEach(function(e) {
        if (e.state === 'failed' && !e.urgent) e.state = 'idle';
      });
      pump();
    },
    // What the wait shows: bytes of the song's recordings so far, and why it stopped if it did.
    wait: function() {
      var got = 0, total = 0, error = '';
      urgent().forEach(function(e) {
        total += e.total;
        got += e.state === 'ready' ? e.total : e.state === 'cached' ? 0 : e.got;
        if (e.state === 'failed') error = e.error;
      });
      if (Module.tfSongStore) {
        var w = Module.tfSongStore.wait();
        got += w.got;
        total += w.total;
        error = error || w.error;
      }
      return {got: got, total: total, error: error};
    },
    state: function() {
      var s = {counters: counters, files: {}, in_memory: 0};
      entries.forEach(function(e) {
        s.files[e.path.replace('/assets/sounds/', '')] = e.state;
        if (e.state === 'ready') s.in_memory += e.total;
      });
      return s;
    },
  };
  Object.keys(api).forEach(function(name) {
    var f = api[name];
    api[name] = function() {
      init();
      return f.apply(null, arguments);
    };
  });
  return api;
})();
