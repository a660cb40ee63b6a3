// Runs before the game's main(): the save folder comes from IndexedDB first, so the progress file
// of an earlier visit is there when the game opens it. Without IndexedDB (some private windows)
// the folder simply starts empty and lives as long as the page. The songs added with "+ SONGS"
// are kept apart (songstore.js), and what their list needs of them is read first: songs an
// earlier build kept in the save folder move out of it before it is read.
Module.tfStorage = {busy: false, again: false, requests: 0, synced: 0, failed: 0, loaded: false};
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  addRunDependency('trifret-save');
  function mountSave() {
    FS.mkdir('/save');
    FS.mount(IDBFS, {}, '/save');
    FS.syncfs(true, function(err) {
      if (err) console.warn('trifret: stored files could not be read:', err);
      Module.tfStorage.loaded = !err;
      removeRunDependency('trifret-save');
    });
  }
  Module.tfSongStore.load().catch(function(err) {
    console.warn('trifret: the stored songs could not be read:', err);
  }).then(mountSave);
});
