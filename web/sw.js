// Keeps the page working offline once loaded: every file of the page is
// cached on install and served from the cache first. The build puts its own
// version in the cache's name, so a new build replaces the old files whole.
const cacheName = 'tintcrop-@VERSION@';
// tools/web.sh refuses to build a page with a file missing here.
const files = [
  './', 'index.html', 'style.css', 'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png',
  'app.js', 'binding.js', 'state.js', 'pictures.js', 'framing.js', 'gestures.js', 'keys.js', 'settings.js',
  'drawing.js', 'downloads.js', 'core.js', 'core.wasm', 'libheif/libheif.js', 'libheif/libheif.wasm',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== cacheName).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(cacheName).then((cache) =>
    cache.match(event.request, { ignoreSearch: true }).then((hit) => hit || fetch(event.request))));
});
