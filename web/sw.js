// Service worker: keeps the game playable offline after the first visit.
//
// web/assemble.py stamps VERSION and FILES (every file of the site) into the copy of this
// file it puts in the site folder. A new build therefore changes this file's bytes, the
// browser installs the new worker, and the new worker precaches the new files under a new
// cache name, takes over at once and deletes the older caches. Unstamped (served straight
// from web/), it precaches nothing and only answers from the network.
'use strict';

const VERSION = '__DIGGER_VERSION__';
const FILES = [/*__DIGGER_FILES__*/];
const CACHE_PREFIX = 'digger-';
const CACHE = CACHE_PREFIX + VERSION;

// The site folder this worker serves (its own folder), e.g. https://host/games/digger/.
const ROOT = new URL('./', self.location).href;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // cache: 'no-cache' revalidates with the server, so a stale HTTP-cached copy from an
    // older build never ends up under this version's name, while a file the page has just
    // downloaded costs only a "not modified" answer. All or nothing: a failed file fails the
    // install, and the previous worker (if any) keeps serving its complete set.
    await Promise.all(FILES.map(async (name) => {
      const response = await fetch(new Request(new URL(name, ROOT), { cache: 'no-cache' }));
      if (!response.ok) throw new Error(`precaching ${name}: HTTP ${response.status}`);
      await cache.put(new URL(name, ROOT), response);
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names
      .filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

// Cache first, network second, for this site's own GETs. Everything else (other origins,
// POSTs, paths outside the site folder) is left to the browser.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || !url.href.startsWith(ROOT)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    let key = request;
    const options = {};
    if (request.mode === 'navigate') {
      // The page may be opened as the folder ("./", the manifest's start_url) or with a
      // query string (launchers add some): both are index.html.
      options.ignoreSearch = true;
      if (url.pathname.endsWith('/')) key = new URL('index.html', url).href;
    }
    const cached = await cache.match(key, options);
    if (cached) return cached;
    return fetch(request);
  })());
});
