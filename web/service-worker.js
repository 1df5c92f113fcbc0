// Keeps a copy of the game's files so the installed app opens without a network. The build
// writes the version (a hash of the files) in place of @VERSION@; a new build replaces the
// old copy on its first visit.
'use strict';
const CACHE = 'veloran-@VERSION@';
const FILES = ['./', 'index.html', 'veloran.html', 'veloran.js', 'veloran.wasm', 'veloran.data',
               'manifest.webmanifest', 'icon.svg', 'icon-256.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('veloran-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The copy first (it matches the running build); the network for anything else.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const url = new URL(event.request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request))));
});
