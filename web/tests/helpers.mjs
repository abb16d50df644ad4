// What the browser tests share: the built page served on 127.0.0.1, Debian's
// browsers started headless through puppeteer-core, the native program to
// compare the page's files with, and the downloads the page makes.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = process.env.TINTCROP_SITE || path.join(root, 'build-web/site');
export const tintcrop = process.env.TINTCROP_NATIVE || path.join(root, 'build-web/native/tintcrop');
export const samples = path.join(root, 'samples');
export const browsers = (process.env.TINTCROP_BROWSERS || 'chrome,firefox').split(',');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml', '.png': 'image/png',
};

// A static server of the built page; `offline` makes it refuse everything.
export async function serve() {
  const server = http.createServer((req, res) => {
    if (server.offline) {
      req.socket.destroy();
      return;
    }
    const url = new URL(req.url, 'http://x');
    let file = path.join(site, decodeURIComponent(url.pathname));
    if (!file.startsWith(site)) file = site;
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.url = `http://127.0.0.1:${server.address().port}/`;
  return server;
}

export function tempDir(prefix = 'tintcrop-web-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Chromium's downloads as the browser reports them, by folder. Told to
// "allow", Chromium writes a second file of a name over the first and says
// nothing of a download it never began; each is stored under its own id
// instead, named from the browser's report and finished when the browser
// says so.
const chromiumDownloads = new Map();

async function trackDownloads(browser, dir) {
  const cdp = await browser.target().createCDPSession();
  const tracker = { list: [], begun: [], waiters: new Set() };
  const changed = () => { for (const wake of [...tracker.waiters]) wake(); };
  cdp.on('Browser.downloadWillBegin', (e) => {
    tracker.list.push({ guid: e.guid, name: e.suggestedFilename, state: 'inProgress', taken: false });
    tracker.begun.push(Date.now());
    changed();
  });
  cdp.on('Browser.downloadProgress', (e) => {
    const download = tracker.list.find((d) => d.guid === e.guid);
    if (download && e.state !== 'inProgress') {
      download.state = e.state;
      changed();
    }
  });
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  chromiumDownloads.set(dir, tracker);
}

// Until the tracker reports a change or `ms` pass.
function nextChange(tracker, ms) {
  return new Promise((resolve) => {
    const wake = () => {
      tracker.waiters.delete(wake);
      clearTimeout(timer);
      resolve();
    };
    const timer = setTimeout(wake, Math.max(0, ms));
    tracker.waiters.add(wake);
  });
}

// Chromium drops, unreported, an eleventh download that a frame asks for
// within a second of the first of ten; a test saving in quick succession
// waits until the browser takes another, before it frames the next one (a
// wait between the keys and the capture would change what they frame).
const burst = 10, burstMs = 1000;
export async function roomForDownload(dir) {
  const tracker = chromiumDownloads.get(dir);
  if (!tracker || tracker.begun.length < burst) return;
  const tenthLast = tracker.begun[tracker.begun.length - burst];
  const wait = tenthLast + burstMs - Date.now();
  if (wait > 0) await new Promise((r) => setTimeout(r, wait + 50));
}

// Removes every download in the folder, finished or not yet read.
export function clearDownloads(dir) {
  for (const f of fs.readdirSync(dir)) fs.rmSync(path.join(dir, f), { recursive: true, force: true });
  for (const d of chromiumDownloads.get(dir)?.list ?? []) d.taken = true;
}

// Debian's chromium or firefox-esr, headless, with a fresh profile and its
// downloads going to `downloads`.
export async function launch(kind, downloads) {
  const profile = tempDir('tintcrop-profile-');
  let browser;
  if (kind === 'chrome') {
    const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`];
    // Chromium's sandbox cannot start as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
    await trackDownloads(browser, downloads);
  } else {
    const downloadBehavior = { policy: 'allow', downloadPath: downloads };
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, userDataDir: profile,
      downloadBehavior,
      extraPrefsFirefox: { 'browser.download.dir': downloads, 'browser.download.folderList': 2 },
    });
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A page of the site, ready (the core loaded and the page drawn).
export async function openPage(browser, server, width = 1200, height = 900) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  page.on('pageerror', (e) => { page.lastError = e; });
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  return page;
}

// Opens files through the page's file input and waits until the picture is
// framed (or refused).
export async function openFiles(page, files) {
  await page.evaluate(() => { delete document.getElementById('stage').dataset.ready; });
  const before = await page.$eval('#status', (e) => e.textContent);
  const input = await page.$('#picture');
  await input.uploadFile(...files);
  await page.waitForFunction((before) => {
    const s = document.getElementById('status').textContent;
    return s !== before && !s.startsWith('Opening');
  }, { timeout: 60000 }, before);
  await page.waitForFunction(() => document.getElementById('stage').dataset.ready === '1' ||
    document.getElementById('status').classList.contains('error'));
}

// The next file of that name in the folder, once the browser has finished
// it; it is taken out of the folder.
export async function downloaded(dir, name, timeout = 20000) {
  const end = Date.now() + timeout;
  const tracker = chromiumDownloads.get(dir);
  if (tracker) {
    for (;;) {
      const download = tracker.list.find((d) => !d.taken && d.name === name);
      if (download && download.state !== 'inProgress') {
        download.taken = true;
        if (download.state !== 'completed') throw new Error(`Chromium ended the download ${name}: ${download.state}`);
        const file = path.join(dir, download.guid);
        const bytes = fs.readFileSync(file);
        fs.rmSync(file);
        return bytes;
      }
      if (Date.now() >= end) {
        throw new Error(download ? `Chromium did not finish the download ${name} in ${timeout / 1000} s`
          : `Chromium began no download ${name} (${tracker.list.length} begun in all)`);
      }
      await nextChange(tracker, end - Date.now());
    }
  }
  const file = path.join(dir, name);
  while (Date.now() < end) {
    if (fs.existsSync(file)) {
      const busy = fs.readdirSync(dir).some((f) => f.endsWith('.part'));
      if (!busy) {
        const bytes = fs.readFileSync(file);
        fs.rmSync(file);
        return bytes;
      }
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download ${name} in ${dir}: ${fs.readdirSync(dir).join(', ')}`);
}

// What `tintcrop --keys enter OPTIONS PICTURE` writes, with the page's repeat
// options split as the shell would (they hold no quotes).
export function nativeFile(picture, repeat, name) {
  const dir = tempDir();
  try {
    execFileSync(tintcrop, ['--keys', 'enter', ...repeat.split(' ').filter(Boolean), picture,
                            path.join(dir, `${name}.85S`), name], { stdio: ['ignore', 'ignore', 'pipe'] });
    return fs.readFileSync(path.join(dir, `${name}.85S`));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The share of the 128 x 64 pixels whose level differs between two .85S
// files of the same name: the three 1024-byte planes end just before the
// file's 2-byte checksum.
export function levelDifference(a, b) {
  const start = a.length - 2 - 3 * 1024;
  let differ = 0;
  for (let i = 0; i < 1024; i++) {
    let bits = 0;
    for (let plane = 0; plane < 3; plane++) bits |= a[start + plane * 1024 + i] ^ b[start + plane * 1024 + i];
    for (; bits; bits &= bits - 1) differ++;
  }
  return differ / (128 * 64);
}

export function stageBox(page) {
  return page.$eval('#stage', (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
}

// The framing the page's repeat options give, once it has drawn what came
// before.
export async function framing(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const repeat = await page.$eval('#repeat', (e) => e.textContent);
  const at = /--at (-?\d+),(-?\d+)/.exec(repeat), zoom = /--zoom ([\d.]+)/.exec(repeat);
  return { x: Number(at[1]), y: Number(at[2]), zoom: Number(zoom[1]), repeat };
}

// Byte for byte, told as the first differing byte and the share of levels.
export function sameFile(got, want, what) {
  if (got.equals(want)) return;
  let i = 0;
  while (i < got.length && got[i] === want[i]) i++;
  const share = got.length === want.length ? `${(levelDifference(got, want) * 100).toFixed(2)}% of the levels` : 'the size';
  throw new Error(`${what}: differs from byte ${i} on (${got.length} and ${want.length} bytes; ${share})`);
}
