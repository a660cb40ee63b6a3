// What a phone game owes its phone, done by the page around the game:
//
// - the screen stays awake during a play (a Wake Lock, taken on entering the play screen, taken
//   again when the page comes back, and let go on leaving it): a song's long intro with no note
//   outlasts a phone's screen timeout;
// - the sound plays as media where the browser lets a page say so (navigator.audioSession, iOS:
//   the silent switch then leaves the music on), and comes back after an interruption (a phone
//   call leaves the context "interrupted"); an interruption during a play pauses it;
// - turned sideways during a play, the play pauses, and the hint to turn back shows over the
//   pause only (over the menus it shows as it is);
// - a short vibration on an empty press or a miss, where the phone can (the game asks, after the
//   player's setting [play] vibrate, on by default).
//
// Module.tfManners.screen(name, paused) is called by the game whenever either changes.
Module.tfManners = (function() {
  var inPlay = false, paused = false, lock = null, wanted = false;
  var stats = {locks: 0, released: 0, vibrations: 0, sideways_pauses: 0, interrupted: 0};

  function takeLock() {
    if (!wanted || lock || document.hidden || !navigator.wakeLock) return;
    navigator.wakeLock.request('screen').then(function(l) {
      if (!wanted) {
        l.release().catch(function() {});
        return;
      }
      lock = l;
      stats.locks++;
      // The browser lets go by itself when the page is hidden; taken again when it is shown.
      l.addEventListener('release', function() {
        if (lock === l) lock = null;
      });
    }, function() {
      // Refused (no user activation yet, a battery saver): the phone's own timeout stands.
    });
  }
  function dropLock() {
    if (!lock) return;
    var l = lock;
    lock = null;
    stats.released++;
    l.release().catch(function() {});
  }

  function sideways() {
    return window.matchMedia('(orientation: landscape) and (pointer: coarse)').matches;
  }
  function hintShown() {
    return sideways() && (!inPlay || paused);
  }
  function showHint() {
    document.body.classList.toggle('tf-turn', hintShown());
    document.body.classList.toggle('tf-play', inPlay);
  }
  // A play pauses when the phone turns sideways, or when it begins sideways; played on sideways
  // (the player's choice), it is left alone.
  var wasSideways = false;
  function orientationChanged(began) {
    var now = sideways();
    if (inPlay && !paused && now && (began === true || !wasSideways) && Module._tf_web_pause) {
      stats.sideways_pauses++;
      Module.ccall('tf_web_pause', null, ['string'], ['sideways']);
    }
    wasSideways = now;
    showHint();
  }
  window.addEventListener('resize', function() { orientationChanged(false); });
  window.addEventListener('orientationchange', function() { orientationChanged(false); });

  document.addEventListener('visibilitychange', function() {
    if (!document.hidden) takeLock();
  });
  // Leaving the page (another page, or into the browser's back/forward cache) without its being
  // hidden first: the play pauses as it does for a hidden page.
  window.addEventListener('pagehide', function() {
    if (Module._tf_web_page_hidden) Module._tf_web_page_hidden();
  });

  function watchAudio(ctx) {
    if (!ctx || ctx.tfWatched) return;
    ctx.tfWatched = true;
    ctx.addEventListener('statechange', function() {
      if (ctx.state !== 'interrupted') return;
      stats.interrupted++;
      if (inPlay && !paused && Module._tf_web_pause) Module.ccall('tf_web_pause', null, ['string'], ['interrupted']);
    });
  }

  try {
    // iOS: music, which the silent switch leaves on, rather than the sound of a page.
    if (navigator.audioSession) navigator.audioSession.type = 'playback';
  } catch (e) {
    // read-only in this browser
  }

  // From now on the hint shows by what the game says, not by the sideways screen alone.
  document.body.classList.add('tf-managed');
  showHint();

  return {
    screen: function(name, isPaused) {
      var began = name === 'room3' && !inPlay;
      inPlay = name === 'room3';
      paused = !!isPaused;
      wanted = inPlay;
      if (wanted) takeLock(); else dropLock();
      if (Module.tfAudio) watchAudio(Module.tfAudio.ctx);
      orientationChanged(began);
    },
    vibrate: function(ms) {
      if (!navigator.vibrate) return;
      try {
        if (navigator.vibrate(ms)) stats.vibrations++;
      } catch (e) {
        // not allowed without a gesture yet
      }
    },
    state: function() {
      return {in_play: inPlay, paused: paused, locked: !!lock, hint: hintShown(), stats: stats};
    },
  };
})();
