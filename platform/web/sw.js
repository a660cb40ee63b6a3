// The page's service worker, so that the game opens and plays offline after a first visit.
//
// - The core (page, code, content package, manifest, icons) is kept in a cache of its own build,
//   "trifret-core-<build>". A new build has a new sw.js (the build id below), which the browser
//   finds on the next visit: it fetches the new core, takes over at once and drops the old core.
// - The recordings are kept in "trifret-sounds" by the page itself, each once it has arrived
//   whole; their file names carry a hash of their content, so a recording that a new build keeps
//   stays, and those the new build no longer names are dropped when it takes over.
// - Everything else, the recordings too (the page looks in its cache before it fetches one), goes
//   to the network as it would without a worker.
const BUILD = '@TRIFRET_BUILD@';
const CORE = @TRIFRET_CORE@;
const SOUNDS = @TRIFRET_SOUNDS@;
const CORE_CACHE = 'trifret-core-' + BUILD;
const SOUND_CACHE = 'trifret-sounds';

const here = (file) => new URL(file, self.registration.scope).href;
const sounds = new Set(SOUNDS.map(here));

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CORE_CACHE);
    // Asked of the server again (a copy the browser holds may be an older build's).
    await cache.addAll(CORE.map((file) => new Request(file, {cache: 'no-cache'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('trifret-core-') && name !== CORE_CACHE) await caches.delete(name);
    }
    const kept = await caches.open(SOUND_CACHE);
    for (const request of await kept.keys()) {
      if (!sounds.has(request.url)) await kept.delete(request);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (sounds.has(request.url)) return;
  event.respondWith((async () => {
    // The page, whatever its query (?song=N, ?seed=N).
    const kept = await caches.match(request, {ignoreSearch: request.mode === 'navigate'});
    return kept || fetch(request);
  })());
});
