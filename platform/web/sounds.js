// The songs' recordings do not come with the page: each is fetched when it is wanted and written
// into the game's files (/assets/sounds), where the mixer opens it like any other file.
//
// - need(path): the game waits for a song start; its recordings go first, and background fetches
//   that would share the line with them are stopped (and queued again).
// - background(paths): while the player is on the menus, the other recordings, nearest first;
//   an empty list starts nothing new (during play).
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
  var counters = {fetched: 0, cached: 0, failed: 0, bytes: 0};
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
    kept(e)
        .then(function(bytes) {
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
          FS.writeFile(e.path, r.bytes);
          e.got = e.total;
          e.state = 'ready';
          if (r.fresh) keep(e, r.bytes);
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
    var queue = entries.filter(function(e) { return e.urgent && e.state === 'idle'; });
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
    need: function(path) {
      var e = byPath[path];
      if (!e) return 1;  // not ours to fetch: the file is in the page's own package or nowhere
      if (e.state === 'ready') return 1;
      if (!e.urgent) {
        e.urgent = true;
        if (e.state === 'failed') e.state = 'idle';  // a new choice of the song tries again
        pump();
      }
      return 0;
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
      pump();
    },
    background: function(paths) {
      order = paths.map(function(p) { return byPath[p]; }).filter(Boolean);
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
        got += e.state === 'ready' ? e.total : e.got;
        if (e.state === 'failed') error = e.error;
      });
      return {got: got, total: total, error: error};
    },
    state: function() {
      var s = {counters: counters, files: {}};
      entries.forEach(function(e) { s.files[e.path.replace('/assets/sounds/', '')] = e.state; });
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
