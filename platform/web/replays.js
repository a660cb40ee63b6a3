// Replays in the browser: a replay file dropped on the page plays back there (the game says why
// when it cannot), and the results screen's Save downloads the play's file from the page's
// storage. A dropped file is untrusted: it goes to the game only within its size bound, by way of
// a file in memory that is gone once the game has read it.
(function() {
  var MAX_BYTES = 8 << 20;  // the game's own bound on a replay file

  var state = {watched: 0, refused: [], downloads: 0};

  function say(text) {
    console.warn('trifret: ' + text);
    var note = document.getElementById('replay-note');
    if (!note) {
      note = document.createElement('div');
      note.id = 'replay-note';
      note.style.cssText = 'position:fixed;left:50%;bottom:12%;transform:translateX(-50%);' +
          'max-width:80%;padding:10px 16px;border-radius:8px;background:rgba(0,0,0,0.8);' +
          'color:#fff;font:14px sans-serif;text-align:center;z-index:20;pointer-events:none';
      document.body.appendChild(note);
    }
    note.textContent = text;
    note.style.display = 'block';
    clearTimeout(say.timer);
    say.timer = setTimeout(function() { note.style.display = 'none'; }, 4000);
  }

  function refuse(why) {
    if (state.refused.length < 20) state.refused.push(why);
    say('This replay cannot be played: ' + why);
  }

  function open(file) {
    if (file.size > MAX_BYTES) return refuse('it is over 8 MiB');
    file.arrayBuffer().then(function(buffer) {
      var path = '/tmp/dropped-replay.trp';
      FS.writeFile(path, new Uint8Array(buffer));
      var why = Module.ccall('tf_web_watch_replay', 'string', ['string'], [path]);
      try { FS.unlink(path); } catch (e) {}
      if (why) {
        refuse(why);
      } else {
        state.watched++;
      }
    }, function() { refuse('it could not be read'); });
  }

  function carriesFiles(e) {
    var types = e.dataTransfer && e.dataTransfer.types;
    return !!types && Array.prototype.indexOf.call(types, 'Files') >= 0;
  }
  addEventListener('dragover', function(e) {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  addEventListener('drop', function(e) {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    var file = e.dataTransfer.files[0];
    if (file) open(file);
  });

  state.download = function(path) {
    var bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      return 0;
    }
    var url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    var a = document.createElement('a');
    a.href = url;
    a.download = path.split('/').pop();
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
    state.downloads++;
    return 1;
  };
  Module.tfReplays = state;
})();
