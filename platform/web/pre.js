// Runs before the game's main(): the save folder comes from IndexedDB first, so the progress file
// of an earlier visit is there when the game opens it. Without IndexedDB (some private windows)
// the folder simply starts empty and lives as long as the page.
Module.tfStorage = {busy: false, again: false, requests: 0, synced: 0, failed: 0, loaded: false};
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  FS.mkdir('/save');
  FS.mount(IDBFS, {}, '/save');
  addRunDependency('trifret-save');
  FS.syncfs(true, function(err) {
    if (err) console.warn('trifret: stored files could not be read:', err);
    Module.tfStorage.loaded = !err;
    removeRunDependency('trifret-save');
  });
});
