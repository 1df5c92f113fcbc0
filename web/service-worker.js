// Keeps a copy of the game's files so the installed app opens without a network. The build
// writes the version (the start of a SHA-256 over the files in HASHED, in that order) in place
// of @VERSION@; a new build replaces the old copy on its first visit.
'use strict';
const VERSION = '@VERSION@';
const CACHE = 'veloran-' + VERSION;
const HASHED = ['veloran.html', 'veloran.js', 'veloran.wasm', 'veloran.data', 'manifest.webmanifest',
                'icon.svg', 'icon-256.png', 'icon-512.png'];
const FILES = ['./', 'index.html'].concat(HASHED);

// The page that registers the worker has just downloaded the build, so the browser's own cache
// usually holds it: the copy is taken from there rather than over the network a second time.
// Files from that cache may be older than this worker, so they are kept only when their hash
// is this build's version; otherwise every file is fetched again from the network.
async function fetchAll(mode) {
  return Promise.all(FILES.map(async (file) => {
    const response = await fetch(file, { cache: mode });
    if (!response.ok) throw new Error(`${file}: ${response.status}`);
    return response;
  }));
}

async function versionOf(responses) {
  const parts = await Promise.all(HASHED.map((file) => responses[FILES.indexOf(file)].clone().arrayBuffer()));
  const all = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
  let at = 0;
  for (const p of parts) {
    all.set(new Uint8Array(p), at);
    at += p.byteLength;
  }
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', all));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('').slice(0, VERSION.length);
}

async function keepCopy() {
  let responses = await fetchAll('force-cache');
  if ((await versionOf(responses)) !== VERSION) responses = await fetchAll('reload');
  const cache = await caches.open(CACHE);
  await Promise.all(FILES.map((file, i) => cache.put(file, responses[i])));
}

self.addEventListener('install', (event) => {
  event.waitUntil(keepCopy().then(() => self.skipWaiting()));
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
