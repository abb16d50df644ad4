// Random use of the page in Debian's Chromium and Firefox, round after round,
// through the page's contract alone (docs/web.md): pictures through #picture
// (good ones, damaged ones, headers claiming huge sizes, files that are no
// picture, several at once), drags, two-finger pinches, wheel turns, the
// page's keys with modifiers, the controls, viewport resizes, #capture and
// #capture-all. A round fails on an uncaught page error, a console error, a
// page that stops answering, a capture that brings no download or a
// download that `tintcrop --show` refuses; its seed, event log and pictures
// are kept, and --seed SEED --rounds 1 --browsers KIND plays the same events
// again. Run through tools/soak_page.sh, which builds the page and the
// program.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launch, openPage, samples, serve, tempDir } from '../web/tests/helpers.mjs';

function usage(why) {
  console.error(`soak: ${why}\nusage: tools/soak_page.sh SECONDS [--seed N] [--rounds N] [--browsers chrome,firefox] [--verbose]`);
  process.exit(2);
}

const args = process.argv.slice(2);
const options = { seconds: Number(args.shift()), seed: Math.floor(Date.now() / 1000), rounds: 0,
                  browsers: ['chrome', 'firefox'], verbose: false, kept: null, tintcrop: null };
if (!(options.seconds > 0)) usage('give the seconds to run');
while (args.length) {
  const a = args.shift();
  if (a === '--seed') options.seed = Number(args.shift());
  else if (a === '--rounds') options.rounds = Number(args.shift());
  else if (a === '--browsers') options.browsers = args.shift().split(',');
  else if (a === '--kept') options.kept = args.shift();
  else if (a === '--tintcrop') options.tintcrop = args.shift();
  else if (a === '--verbose') options.verbose = true;
  else usage(`unknown option ${a}`);
}
if (!Number.isInteger(options.seed) || !Number.isInteger(options.rounds)) usage('--seed and --rounds take whole numbers');
if (!options.kept || !options.tintcrop) usage('--kept and --tintcrop are given by tools/soak_page.sh');
for (const b of options.browsers) if (b !== 'chrome' && b !== 'firefox') usage(`no browser ${b}`);

// What one action may take before the page counts as hung: opening a large
// photo in a loaded browser takes seconds, not this.
const actionTimeout = 45000;
const variableSize = (name) => 3141 + name.length;

// A small seeded generator (mulberry32), so a seed gives the same round.
function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
}

// --- Pictures -----------------------------------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}

const sampleFiles = fs.readdirSync(samples).filter((f) => /\.(png|pcx|jpe?g)$/i.test(f)).sort()
  .map((f) => path.join(samples, f));

// A header that claims a size no picture of a page should have, each in a
// format the page reads; the rest of the file is short or missing.
function hugeHeader(rng) {
  const w = rng.pick([60000, 65535, 16385, 40000, 1, 0]), h = rng.pick([60000, 65535, 16385, 1, 0, 30000]);
  switch (rng.int(0, 4)) {
    case 0: {
      const ihdr = Buffer.alloc(13);
      ihdr.writeUInt32BE(w, 0);
      ihdr.writeUInt32BE(h, 4);
      ihdr[8] = 8;
      ihdr[9] = rng.pick([0, 2, 3, 6]);
      return ['png', Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        pngChunk('IHDR', ihdr), pngChunk('IDAT', Buffer.from([0x78, 0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01])),
        pngChunk('IEND', Buffer.alloc(0))])];
    }
    case 1: {
      const pcx = Buffer.alloc(128 + rng.int(0, 300));
      pcx[0] = 10; pcx[1] = 5; pcx[2] = 1; pcx[3] = 8;
      pcx.writeUInt16LE(Math.min(w, 65535) - (w > 0 ? 1 : 0), 8);
      pcx.writeUInt16LE(Math.min(h, 65535) - (h > 0 ? 1 : 0), 10);
      pcx[65] = 1;
      pcx.writeUInt16LE(Math.min(w, 65535) & 0xfffe, 66);
      for (let i = 128; i < pcx.length; i++) pcx[i] = rng.int(0, 255);
      return ['pcx', pcx];
    }
    case 2: {
      const sof = [0xff, 0xc0, 0x00, 0x11, 0x08, (h >> 8) & 255, h & 255, (w >> 8) & 255, w & 255, 0x03,
        0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01];
      return ['jpg', Buffer.from([0xff, 0xd8, ...sof, 0xff, 0xd9])];
    }
    case 3: {
      const gif = Buffer.from([...Buffer.from('GIF89a', 'latin1'), w & 255, (w >> 8) & 255, h & 255, (h >> 8) & 255,
        0x00, 0x00, 0x00, 0x2c, 0, 0, 0, 0, w & 255, (w >> 8) & 255, h & 255, (h >> 8) & 255, 0x00, 0x02, 0x02,
        0x44, 0x01, 0x00, 0x3b]);
      return ['gif', gif];
    }
    default: {
      const bmp = Buffer.alloc(54 + 12);
      bmp.write('BM', 0, 'latin1');
      bmp.writeUInt32LE(bmp.length, 2);
      bmp.writeUInt32LE(54, 10);
      bmp.writeUInt32LE(40, 14);
      bmp.writeInt32LE(w, 18);
      bmp.writeInt32LE(rng.chance(0.5) ? h : -h, 22);
      bmp.writeUInt16LE(1, 26);
      bmp.writeUInt16LE(24, 28);
      return ['bmp', bmp];
    }
  }
}

// Names as people's files have them: spaces, accents, dots, no extension,
// names that want the same variable.
const stems = ['IMG_0001', 'IMG 0001', 'photo', 'Été à la plage', 'a.b.c', '-dash', '1234', 'x', 'LONGNAMEOFAPICTURE',
  'notes', '日本'];

function makePicture(rng, dir, index) {
  const kind = rng.pick(['good', 'good', 'good', 'damaged', 'damaged', 'huge', 'not']);
  let ext, bytes;
  if (kind === 'good' || kind === 'damaged') {
    const from = rng.pick(sampleFiles);
    ext = path.extname(from).slice(1);
    bytes = Buffer.from(fs.readFileSync(from));
    if (kind === 'damaged') {
      if (rng.chance(0.5)) bytes = bytes.subarray(0, rng.int(0, bytes.length - 1));
      else for (let n = rng.int(1, 40); n > 0; n--) bytes[rng.int(0, bytes.length - 1)] = rng.int(0, 255);
    }
  } else if (kind === 'huge') {
    [ext, bytes] = hugeHeader(rng);
  } else {
    ext = rng.pick(['txt', 'png', 'jpg', 'pcx', '', '85S']);
    bytes = rng.pick([
      () => Buffer.from('not a picture at all\n'),
      () => Buffer.alloc(0),
      () => Buffer.from(Array.from({ length: rng.int(1, 3000) }, () => rng.int(0, 255))),
      () => Buffer.from('GIF89a'),
    ])();
  }
  const name = `${index}-${rng.pick(stems)}${ext ? `.${ext}` : ''}`;
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return { file, kind };
}

// --- A round ------------------------------------------------------------------------

// The page's keys (docs/web.md), by the names puppeteer gives them.
const keys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'Numpad5', 'f', 'F', 'b',
  'z', 'Backspace', 'd', 't', 'a', 'l', '7', '8', '[', ']', '-', '=', '9', '0', 'Enter'];
const modifierSets = [[], [], [], ['Shift'], ['Alt'], ['Control'], ['Control', 'Shift'], ['Shift', 'Alt']];
const ranges = ['brightness', 'contrast', 'gamma', 'lcd-gamma'];

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`hang: ${what} took over ${ms / 1000} s`)), ms);
  })]).finally(() => clearTimeout(timer));
}

class Round {
  constructor(kind, page, seed, folder, downloads, named) {
    Object.assign(this, { kind, page, seed, folder, downloads, named });
    this.rng = random(seed);
    this.log = [];
    this.events = 0;
    this.checked = 0;
    this.pictures = 0;
  }

  note(event) {
    this.log.push(JSON.stringify(event));
    fs.appendFileSync(path.join(this.folder, 'events.log'), `${JSON.stringify(event)}\n`);
  }

  // The part of the stage inside the viewport, brought into view first:
  // pointers and fingers act only where the page is shown.
  async box() {
    return this.page.$eval('#stage', (e) => {
      e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const r = e.getBoundingClientRect();
      const left = Math.max(0, r.left), top = Math.max(0, r.top);
      const right = Math.min(window.innerWidth - 1, r.right), bottom = Math.min(window.innerHeight - 1, r.bottom);
      return { x: left, y: top, width: Math.max(1, right - left), height: Math.max(1, bottom - top),
               viewWidth: window.innerWidth, viewHeight: window.innerHeight };
    });
  }

  async point() {
    const b = await this.box();
    // Now and then past the stage's edge (within the viewport), where a drag may end.
    const spill = this.rng.chance(0.1) ? 60 : 0;
    const x = b.x - spill + this.rng.next() * (b.width + 2 * spill), y = b.y - spill + this.rng.next() * (b.height + 2 * spill);
    return { x: Math.min(Math.max(x, 0), b.viewWidth - 1), y: Math.min(Math.max(y, 0), b.viewHeight - 1) };
  }

  async open() {
    const count = this.rng.chance(0.7) ? 1 : this.rng.int(2, 4);
    const made = [];
    for (let i = 0; i < count; i++) made.push(makePicture(this.rng, this.folder, this.pictures++));
    this.note({ event: 'open', files: made.map((m) => `${path.basename(m.file)} (${m.kind})`) });
    const page = this.page;
    const before = await page.$eval('#status', (e) => e.textContent);
    const input = await page.$('#picture');
    await input.uploadFile(...made.map((m) => m.file));
    // Opened or refused: the status changes and settles.
    await page.waitForFunction((before) => {
      const s = document.getElementById('status').textContent;
      return s !== before && !s.startsWith('Opening');
    }, { timeout: actionTimeout, polling: 50 }, before).catch(async () => {
      const s = await page.$eval('#status', (e) => e.textContent);
      // The same status again (the same file refused twice) is not a hang.
      if (s.startsWith('Opening')) throw new Error(`hang: still "${s}" after ${actionTimeout / 1000} s`);
    });
  }

  async drag() {
    const page = this.page, mods = this.rng.pick(modifierSets);
    const from = await this.point();
    const steps = this.rng.int(1, 12), button = this.rng.chance(0.9) ? 'left' : 'middle';
    const moves = [];
    for (let i = 0; i < steps; i++) moves.push({ ...(await this.point()), steps: this.rng.int(1, 4) });
    this.note({ event: 'drag', mods, button, from, moves });
    for (const m of mods) await page.keyboard.down(m);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down({ button });
    for (const m of moves) await page.mouse.move(m.x, m.y, { steps: m.steps });
    await page.mouse.up({ button });
    for (const m of mods.reverse()) await page.keyboard.up(m);
  }

  async pinch() {
    const page = this.page, b = await this.box();
    const cx = b.x + this.rng.next() * b.width, cy = b.y + this.rng.next() * b.height;
    const start = this.rng.int(10, 80), end = this.rng.int(5, 200), steps = this.rng.int(1, 6);
    const angle = this.rng.next() * Math.PI;
    this.note({ event: 'pinch', cx, cy, start, end, steps, angle });
    const dx = Math.cos(angle), dy = Math.sin(angle);
    const inX = (x) => Math.min(Math.max(x, 0), b.viewWidth - 1), inY = (y) => Math.min(Math.max(y, 0), b.viewHeight - 1);
    const a = await page.touchscreen.touchStart(inX(cx - start * dx), inY(cy - start * dy));
    const c = await page.touchscreen.touchStart(inX(cx + start * dx), inY(cy + start * dy));
    for (let i = 1; i <= steps; i++) {
      const d = start + ((end - start) * i) / steps;
      await a.move(inX(cx - d * dx), inY(cy - d * dy));
      await c.move(inX(cx + d * dx), inY(cy + d * dy));
    }
    await a.end();
    await c.end();
  }

  async wheel() {
    const page = this.page, at = await this.point();
    const turns = Array.from({ length: this.rng.int(1, 6) }, () => this.rng.pick([-480, -120, -40, -1, 1, 40, 120, 360]));
    this.note({ event: 'wheel', at, turns });
    await page.mouse.move(at.x, at.y);
    for (const deltaY of turns) await page.mouse.wheel({ deltaY });
  }

  async key() {
    const page = this.page, key = this.rng.pick(keys), mods = this.rng.pick(modifierSets);
    const hold = this.rng.chance(0.3) ? this.rng.int(20, 400) : 0;
    this.note({ event: 'key', key, mods, hold });
    // The keys act on the page, not inside a control that has the focus.
    await page.focus('#stage');
    for (const m of mods) await page.keyboard.down(m);
    await page.keyboard.down(key);
    if (hold) await new Promise((r) => setTimeout(r, hold));
    await page.keyboard.up(key);
    for (const m of mods.reverse()) await page.keyboard.up(m);
  }

  async control() {
    const page = this.page, which = this.rng.int(0, 3);
    if (which === 0) {
      const id = this.rng.pick(['tone', 'dither']);
      const values = await page.$$eval(`#${id} option`, (os) => os.map((o) => o.value));
      const value = this.rng.pick(values);
      this.note({ event: 'select', id, value });
      await page.select(`#${id}`, value);
    } else if (which === 1) {
      const id = this.rng.pick(['auto-levels', 'bright-surround', 'classic-look']);
      this.note({ event: 'check', id });
      await page.click(`#${id}`);
    } else if (which === 2) {
      // A click on the slider's track, as a finger or a mouse sets it.
      const id = this.rng.pick(ranges), share = this.rng.next();
      this.note({ event: 'slide', id, share });
      const r = await page.$eval(`#${id}`, (e) => {
        e.scrollIntoView({ block: 'center' });
        const b = e.getBoundingClientRect();
        return { x: b.left, y: b.top, w: b.width, h: b.height };
      });
      await page.mouse.click(r.x + 2 + share * (r.w - 4), r.y + r.h / 2);
    } else {
      const id = this.rng.pick(ranges), key = this.rng.pick(['ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);
      const times = this.rng.int(1, 10);
      this.note({ event: 'slider-keys', id, key, times });
      await page.focus(`#${id}`);
      for (let i = 0; i < times; i++) await page.keyboard.press(key);
    }
  }

  async resize() {
    const width = this.rng.int(320, 1600), height = this.rng.int(400, 1200);
    this.note({ event: 'resize', width, height });
    await this.page.setViewport({ width, height });
  }

  async capture(all) {
    const id = all ? '#capture-all' : '#capture';
    const usable = await this.page.$eval(id, (b) => !b.disabled && !b.hidden);
    this.note({ event: all ? 'capture-all' : 'capture', usable });
    if (usable) await this.page.click(id);
  }

  // Every finished download checked by the program and removed. `named`
  // gives the name the page gave a file the browser stored under another.
  async checkDownloads() {
    for (const f of fs.readdirSync(this.downloads)) {
      if (/\.(crdownload|part)$/.test(f)) continue;
      if (fs.existsSync(path.join(this.downloads, `${f}.part`))) continue;
      const given = this.named(f);
      if (given === null) continue; // not yet known as a download
      const file = path.join(this.downloads, f);
      const size = fs.statSync(file).size;
      // Firefox makes the file before it writes the data beside it: empty
      // is not yet finished. One that stays empty is counted as missing at
      // the round's end.
      if (size === 0) continue;
      // Firefox tells a second file of a name by "(1)".
      const name = path.basename(given, '.85S').replace(/ ?\(\d+\)$/, '');
      const preview = path.join(this.folder, 'preview.png');
      const keep = () => fs.copyFileSync(file, path.join(this.folder, `download-${this.checked}-${given}`));
      try {
        execFileSync(options.tintcrop, ['--show', file, '--preview', preview], { stdio: ['ignore', 'ignore', 'pipe'] });
      } catch (e) {
        keep();
        throw new Error(`the download ${given} (${size} bytes) is refused by tintcrop --show: ${e.stderr?.toString().trim()}`);
      }
      if (!given.endsWith('.85S') || size !== variableSize(name)) {
        keep();
        throw new Error(`the download ${given} is ${size} bytes`);
      }
      fs.rmSync(file);
      this.checked++;
    }
  }

  async run(errors) {
    const page = this.page;
    this.note({ event: 'round', seed: this.seed, browser: this.kind });
    await withTimeout(this.open(), actionTimeout + 5000, 'opening the first pictures');
    const count = this.rng.int(10, 60);
    const actions = [
      [6, () => this.drag()], [3, () => this.pinch()], [5, () => this.wheel()], [10, () => this.key()],
      [4, () => this.control()], [1, () => this.resize()], [3, () => this.capture(false)],
      [1, () => this.capture(true)], [1, () => this.open()],
    ];
    const total = actions.reduce((s, [w]) => s + w, 0);
    for (let i = 0; i < count; i++) {
      let pick = this.rng.next() * total, action = actions[0][1];
      for (const [w, f] of actions) {
        if (pick < w) { action = f; break; }
        pick -= w;
      }
      await withTimeout(action(), actionTimeout, this.log[this.log.length - 1] ?? 'an event');
      this.events++;
      // The page still answers and draws a frame.
      await withTimeout(page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(1)))), 15000,
        'a frame after the event');
      if (errors.length) throw new Error(errors.join('\n'));
      await this.checkDownloads();
    }
    await withTimeout(this.capture(false), actionTimeout, 'the last capture');
    // Each item of #downloads is one file saved: every one arrives.
    const saved = await page.$$eval('#downloads li', (items) => items.length);
    const end = Date.now() + 20000;
    while (this.checked < saved && Date.now() < end) {
      await new Promise((r) => setTimeout(r, 100));
      await this.checkDownloads();
    }
    if (errors.length) throw new Error(errors.join('\n'));
    if (this.checked < saved) {
      const empty = fs.readdirSync(this.downloads).filter((f) => fs.statSync(path.join(this.downloads, f)).size === 0);
      throw new Error(`${saved} files saved by the page, ${this.checked} downloaded` +
                      (empty.length ? `; empty: ${empty.join(', ')}` : ''));
    }
  }
}

// One browser's rounds, for the time given.
async function soak(kind, server, began) {
  const downloads = tempDir(`tintcrop-soak-${kind}-`);
  const work = tempDir(`tintcrop-soak-rounds-${kind}-`);
  const browser = await launch(kind, downloads);
  // Chromium told to "allow" downloads writes a second file of a name over
  // the first; each is stored under its own id instead, and named from the
  // browser's own report of it. Firefox numbers a second file itself.
  let named = (f) => f;
  if (kind === 'chrome') {
    const ids = new Map();
    const cdp = await browser.target().createCDPSession();
    cdp.on('Browser.downloadWillBegin', (e) => ids.set(e.guid, e.suggestedFilename));
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
    named = (f) => ids.get(f) ?? null;
  }
  const tally = { kind, rounds: 0, events: 0, checked: 0, failed: null };
  let page = null;
  const errors = [];
  try {
    while (Date.now() - began < options.seconds * 1000 && (options.rounds === 0 || tally.rounds < options.rounds)) {
      const seed = options.seed + tally.rounds;
      const folder = path.join(work, `seed-${seed}`);
      fs.mkdirSync(folder);
      // A fresh page every round, so a round replays alone.
      await page?.close();
      page = await openPage(browser, server);
      await page.setViewport({ width: 1200, height: 900 });
      errors.length = 0;
      page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
      page.on('console', (m) => { if (m.type() === 'error') errors.push(`console error: ${m.text()}`); });
      for (const f of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, f), { force: true });
      const round = new Round(kind, page, seed, folder, downloads, named);
      let problem = null;
      try {
        await round.run(errors);
      } catch (e) {
        problem = e.message;
      }
      tally.rounds++;
      tally.events += round.events;
      tally.checked += round.checked;
      if (options.verbose) console.log(`${kind} round ${tally.rounds} seed ${seed}: ${round.events} events, ${round.checked} downloads checked, ${problem ?? 'ok'}`);
      if (problem) {
        const kept = path.join(options.kept, `${kind}-seed-${seed}`);
        fs.rmSync(kept, { recursive: true, force: true });
        fs.cpSync(folder, kept, { recursive: true });
        fs.writeFileSync(path.join(kept, 'problem.txt'), `${problem}\n`);
        tally.failed = `${kind} round ${tally.rounds} (seed ${seed}): ${problem}\n  kept in ${kept}; again: ` +
          `tools/soak_page.sh 600 --seed ${seed} --rounds 1 --browsers ${kind}`;
        break;
      }
      fs.rmSync(folder, { recursive: true, force: true });
    }
  } finally {
    // A browser that hangs is killed rather than waited for.
    await withTimeout(browser.close(), 20000, 'closing the browser').catch(() => browser.process()?.kill('SIGKILL'));
    fs.rmSync(downloads, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
  return tally;
}

const server = await serve();
const began = Date.now();
console.log(`soak: seed ${options.seed}, ${options.browsers.join(' and ')} side by side for ${options.seconds} s`);
const tallies = await Promise.all(options.browsers.map((kind) => soak(kind, server, began).catch((e) => ({
  kind, rounds: 0, events: 0, checked: 0, failed: `${kind}: the soak itself failed: ${e.stack}`,
}))));
server.close();
const seconds = (Date.now() - began) / 1000;
for (const t of tallies)
  console.log(`soak: ${t.kind}: ${t.rounds} rounds, ${t.events} events, ${t.checked} downloads checked in ${seconds.toFixed(0)} s`);
const failed = tallies.filter((t) => t.failed);
for (const t of failed) console.log(`soak: FAILED ${t.failed}`);
if (!failed.length) console.log('soak: passed');
process.exit(failed.length ? 1 : 0);
