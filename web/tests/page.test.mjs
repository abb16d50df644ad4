// The page in Debian's Chromium and Firefox, driven as a user drives it:
// real pictures through the file input, the mouse, the wheel, the keys and
// two fingers on the touch screen; each download compared with the file the
// native program writes from the options the page shows.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';
import {
  browsers, clearDownloads, downloaded, roomForDownload, sameFile, framing, launch, levelDifference, nativeFile, openFiles, openPage, samples, serve,
  stageBox, tempDir, tintcrop,
} from './helpers.mjs';

const lossless = fs.readdirSync(samples).filter((f) => /\.(png|pcx)$/.test(f)).map((f) => path.join(samples, f));

// Pictures made for the tests with ImageMagick and libheif's own encoder.
const made = tempDir('tintcrop-pictures-');
function make(name, ...args) {
  const file = path.join(made, name);
  // A trailing "PNG24:" and the like prefixes the output file.
  const last = args[args.length - 1].endsWith(':') ? args.pop() : '';
  execFileSync(args[0], [...args.slice(1), last + file]);
  return file;
}
const chelseaJpeg = make('chelsea.jpg', 'convert', path.join(samples, 'chelsea.png'), '-quality', '92');
const chelseaHeic = make('chelsea.heic', 'heif-enc', '-q', '90', chelseaJpeg, '-o');
// Stored turned a quarter left, with EXIF orientation 6 (turn it a quarter
// right to show it): an APP1 of one IFD0 entry, little-endian, after SOI.
const turnedJpeg = make('turned.jpg', 'convert', path.join(samples, 'coffee.png'), '-rotate', '-90',
  '-quality', '92');
{
  const exif = Buffer.from([0xff, 0xe1, 0x00, 0x22, ...Buffer.from('Exif\0\0', 'latin1'),
    0x49, 0x49, 0x2a, 0x00, 0x08, 0x00, 0x00, 0x00, // TIFF header, IFD0 at 8
    0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, // Orientation = 6
    0x00, 0x00, 0x00, 0x00]);
  const jpeg = fs.readFileSync(turnedJpeg);
  fs.writeFileSync(turnedJpeg, Buffer.concat([jpeg.subarray(0, 2), exif, jpeg.subarray(2)]));
}
// Few colours: kept exactly, as indices, by the program; as a true-colour
// PNG and as one with its own palette.
const fewColours = make('few.png', 'convert', path.join(samples, 'chelsea.png'), '-colors', '48', 'PNG24:');
const ownPalette = make('palette.png', 'convert', path.join(samples, 'chelsea.png'), '-colors', '48', 'PNG8:');
// The browser's other lossless decoders: BMP, lossless WebP, GIF.
const otherLossless = [
  make('chelsea.bmp', 'convert', path.join(samples, 'chelsea.png'), 'BMP3:'),
  make('chelsea.webp', 'convert', path.join(samples, 'chelsea.png'), '-define', 'webp:lossless=true'),
  make('chelsea.gif', 'convert', path.join(samples, 'chelsea.png'), '-colors', '200'),
  // Larger than the window's copy: framed in its own pixels on both sides.
  make('large.png', 'convert', path.join(samples, 'chelsea.png'), '-resize', '3000x2000!'),
];
// Phone-sized photos, landscape and portrait, lossless and as JPEG.
const phonePhotos = [
  make('wide.png', 'convert', path.join(samples, 'coffee.png'), '-resize', '4000x3000!', 'PNG24:'),
  make('tall.png', 'convert', path.join(samples, 'chelsea.png'), '-resize', '3024x4032!', 'PNG24:'),
  make('wide.jpg', 'convert', path.join(samples, 'coffee.png'), '-resize', '4000x3000!', '-quality', '92'),
  make('tall.jpg', 'convert', path.join(samples, 'chelsea.png'), '-resize', '3024x4032!', '-quality', '92'),
];
// A detailed subject on a plain ground, high in a portrait and right in a
// landscape, lossless so that the page's pixels are the program's.
const subjects = [
  make('subject-high.png', 'convert', '-size', '1200x1600', 'xc:#7a7a7a', '(', '-size', '500x360', 'xc:gray',
    '+noise', 'Random', ')', '-geometry', '+300+120', '-composite', 'PNG24:'),
  make('subject-low-right.png', 'convert', '-size', '2400x1600', 'xc:#6a8a6a', '(', '-size', '420x260', 'xc:gray',
    '+noise', 'Random', ')', '-geometry', '+1900+1320', '-composite', 'PNG24:'),
];
const notAPicture = path.join(made, 'notes.txt');
fs.writeFileSync(notAPicture, 'not a picture at all\n');
const tiff = make('chelsea.tif', 'convert', path.join(samples, 'chelsea.png'));

after(() => fs.rmSync(made, { recursive: true, force: true }));

for (const kind of browsers) {
  describe(kind, () => {
    let server, browser, page, downloads;
    before(async () => {
      server = await serve();
      downloads = tempDir();
      browser = await launch(kind, downloads);
      page = await openPage(browser, server);
    });
    // Each test starts from a fresh page with no downloads around.
    beforeEach(async () => {
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
      clearDownloads(downloads);
    });
    after(async () => {
      await browser?.close();
      server?.close();
      fs.rmSync(downloads, { recursive: true, force: true });
    });

    async function captureAndCompare(picture, { share = 0 } = {}) {
      await page.click('#capture');
      const { repeat } = await framing(page);
      const name = await page.$eval('#downloads li:last-child a', (a) => a.download.replace(/\.85S$/, ''));
      const got = await downloaded(downloads, `${name}.85S`).catch(async (e) => {
        throw new Error(`${e.message}; the page says: ${await page.$eval('#status', (s) => s.textContent)}`);
      });
      const want = nativeFile(picture, repeat, name);
      if (share === 0) sameFile(got, want, `${path.basename(picture)} with ${repeat}`);
      else {
        assert.equal(got.length, want.length);
        const differ = levelDifference(got, want);
        assert.ok(differ <= share, `${(differ * 100).toFixed(2)}% of the levels differ with ${repeat}`);
      }
      return { name, repeat };
    }

    test('the bundled samples, BMP, lossless WebP, GIF, few-colour PNGs and a PNG over 2048 x 1024 give the native file at fill, named after the variable', async () => {
      for (const picture of [...lossless, fewColours, ownPalette, ...otherLossless]) {
        await roomForDownload(downloads);
        await openFiles(page, [picture]);
        const { name } = await captureAndCompare(picture);
        const stem = path.basename(picture).replace(/\..*$/, '');
        assert.equal(name, stem.replace(/[^A-Za-z0-9]/g, '').slice(0, 8), picture);
      }
    });

    test('a drag, the wheel and the keys move the framing as the window does, and the file follows', async () => {
      const picture = path.join(samples, 'chelsea.png');
      await openFiles(page, [picture]);
      const start = await framing(page);
      const box = await stageBox(page);
      const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
      // Dragging right and down by 40 CSS pixels brings picture further left and up to the window.
      await page.mouse.move(cx, cy);
      await page.mouse.down();
      await page.mouse.move(cx + 20, cy + 10, { steps: 3 });
      await page.mouse.move(cx + 40, cy + 20, { steps: 3 });
      await page.mouse.up();
      const dragged = await framing(page);
      assert.ok(dragged.x < start.x && dragged.y < start.y, `${start.repeat} -> ${dragged.repeat}`);
      await captureAndCompare(picture);
      // Five wheel notches up over the window's centre double the zoom.
      await page.mouse.move(cx, cy);
      for (let i = 0; i < 5; i++) await page.mouse.wheel({ deltaY: -100 });
      await page.waitForFunction((z) => !document.getElementById('repeat').textContent.includes(`--zoom ${z} `),
        {}, dragged.zoom);
      const wheeled = await framing(page);
      assert.ok(Math.abs(wheeled.zoom / dragged.zoom - 2) < 0.01, `${dragged.repeat} -> ${wheeled.repeat}`);
      // Keys: Shift+Left moves 25 picture pixels, Page Down zooms out, D and T change the greys.
      await page.focus('#stage');
      await page.keyboard.down('Shift');
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.up('Shift');
      await page.keyboard.press('PageDown');
      await page.keyboard.press('t');
      await page.keyboard.press('d');
      await page.keyboard.press('d');
      await page.keyboard.press(']');
      const keyed = await framing(page);
      // A press acts on each frame it is held through, at least one.
      assert.ok(keyed.x > wheeled.x && (keyed.x - wheeled.x) % 25 === 0, `${wheeled.repeat} -> ${keyed.repeat}`);
      assert.ok(keyed.zoom < wheeled.zoom);
      // A photo starts in the LCD tone with the search; T and D move on from there.
      assert.match(keyed.repeat, /--tone classic --dither floyd-steinberg --brightness 4/);
      await captureAndCompare(picture);
      // Ctrl+Z takes back the keys' framing steps one at a time.
      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
      assert.equal((await framing(page)).x, wheeled.x);
      // Home goes back to where the picture opened: at fill, centred.
      await page.keyboard.press('Home');
      assert.equal((await framing(page)).repeat.split(' --tone')[0], start.repeat);
      // F fits the whole picture as the window's F does.
      await page.keyboard.press('f');
      const fitted = (await framing(page)).repeat.split(' --tone')[0];
      const out = tempDir();
      const said = execFileSync(tintcrop, ['--keys', 'f enter', picture, path.join(out, 'FIT.85S')]).toString();
      fs.rmSync(out, { recursive: true, force: true });
      assert.equal(/to repeat: (--at \S+ --zoom \S+)/.exec(said)[1], fitted);
    });

    test('the dither control lists the rows --dither takes, and each gives the native file', async () => {
      const refusal = spawnSync(tintcrop, ['--dither', 'nope', notAPicture]).stderr.toString();
      const names = /not one of (.*)/.exec(refusal)[1].trim().split(', ');
      const listed = await page.$$eval('#dither option', (o) => o.map((e) => e.value).filter(Boolean));
      assert.deepEqual(listed, names);
      const picture = path.join(samples, 'coffee.png');
      await openFiles(page, [picture]);
      for (const name of names) {
        await page.select('#dither', name);
        await captureAndCompare(picture);
      }
    });

    // The window's keys as `--keys` names them, pressed on the page.
    async function pressKeys(script) {
      const names = { home: 'Home', pageup: 'PageUp', pagedown: 'PageDown', kp5: 'Numpad5', f: 'f' };
      for (const step of script.split(' ').filter(Boolean)) {
        const keys = step.split('+');
        if (keys.includes('shift')) await page.keyboard.down('Shift');
        await page.keyboard.press(names[keys[keys.length - 1]]);
        if (keys.includes('shift')) await page.keyboard.up('Shift');
      }
    }

    test('the framing table: fill, fit, zoom 1 and the zoom keys give the native numbers and files, portrait and landscape', async () => {
      const small = [path.join(samples, 'chelsea.png'), path.join(samples, 'rose.pcx')];
      const scripts = ['', 'f', 'shift+f', 'f home', 'pageup pageup', 'f pagedown pagedown', 'shift+f kp5'];
      for (const picture of [...phonePhotos, ...small]) {
        // Another decoder's JPEG is compared undithered: a dither carries
        // the least difference on to its neighbours.
        const lossy = picture.endsWith('.jpg');
        const options = lossy ? ['--dither', 'none'] : [];
        await page.select('#dither', lossy ? 'none' : '');
        await openFiles(page, [picture]);
        await page.focus('#stage');
        for (const script of scripts) {
          await roomForDownload(downloads);
          await page.keyboard.press('Home');
          await pressKeys(script);
          const { name, repeat } = await captureAndCompare(picture, { share: lossy ? 0.02 : 0 });
          // The same keys in the native program frame it alike.
          const out = tempDir();
          const said = execFileSync(tintcrop, ['--keys', `${script} enter`.trim(), ...options, picture,
                                               path.join(out, `${name}.85S`), name]).toString();
          fs.rmSync(out, { recursive: true, force: true });
          assert.equal(repeat, /to repeat: (.*)/.exec(said)[1].trim(), `${path.basename(picture)} after "${script}"`);
        }
      }
    });

    test('S and the subject control frame the subject as --at auto does, at fill and closer, as one undo step', async () => {
      for (const picture of subjects) {
        await openFiles(page, [picture]);
        await page.focus('#stage');
        for (const zoomKeys of ['', 'pageup pageup pageup']) {
          await page.keyboard.press('Home');
          await pressKeys(zoomKeys);
          const before = await framing(page);
          await page.keyboard.press('s');
          const { name, repeat } = await captureAndCompare(picture);
          const zoom = /--zoom (\S+)/.exec(before.repeat)[1];
          const out = tempDir();
          const said = execFileSync(tintcrop, ['--keys', 'enter', '--at', 'auto', '--zoom', zoom, picture,
                                               path.join(out, `${name}.85S`), name]).toString();
          fs.rmSync(out, { recursive: true, force: true });
          assert.equal(repeat, /to repeat: (.*)/.exec(said)[1].trim(), `${path.basename(picture)} at ${zoom}`);
          assert.notEqual(repeat, before.repeat, 'the subject is not in the middle');
          await page.keyboard.down('Control');
          await page.keyboard.press('z');
          await page.keyboard.up('Control');
          assert.equal((await framing(page)).repeat, before.repeat);
        }
        await page.keyboard.press('Home');
        await page.click('#subject');
        const said = execFileSync(tintcrop, ['--keys', 's enter', picture, path.join(made, 'S.85S')]).toString();
        assert.equal((await framing(page)).repeat, /to repeat: (.*)/.exec(said)[1].trim());
      }
    });

    test('Convert all at fill can frame each picture at its subject, as a batch with --at auto does', async () => {
      await openFiles(page, subjects);
      await page.click('#capture-all-subject');
      await page.click('#capture-all');
      await page.waitForFunction(() => /written/.test(document.getElementById('status').textContent));
      const names = await page.$$eval('#downloads li', (items) => items.map((li) => li.querySelector('a').download));
      const batch = tempDir();
      execFileSync(tintcrop, ['--batch', batch, '--at', 'auto', ...subjects], { stdio: 'ignore' });
      assert.deepEqual([...names].sort(), fs.readdirSync(batch).sort());
      for (const name of names)
        sameFile(await downloaded(downloads, name), fs.readFileSync(path.join(batch, name)), name);
      fs.rmSync(batch, { recursive: true, force: true });
    });

    test('two fingers spreading on the touch screen zoom in about them', async () => {
      const picture = path.join(samples, 'coffee.png');
      await openFiles(page, [picture]);
      const start = await framing(page);
      const box = await stageBox(page);
      const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
      const a = await page.touchscreen.touchStart(cx - 40, cy);
      const b = await page.touchscreen.touchStart(cx + 40, cy);
      for (let d = 50; d <= 80; d += 10) {
        await a.move(cx - d, cy);
        await b.move(cx + d, cy);
      }
      await a.end();
      await b.end();
      const pinched = await framing(page);
      assert.ok(Math.abs(pinched.zoom / start.zoom - 2) < 0.05, `${start.repeat} -> ${pinched.repeat}`);
      await captureAndCompare(picture);
    });

    test('photos decoded by the browser or libheif stay within 4% of the levels of the native file, undithered', async () => {
      await page.select('#dither', 'none');
      for (const picture of [chelseaJpeg, chelseaHeic, turnedJpeg]) {
        await openFiles(page, [picture]);
        const status = await page.$eval('#status', (e) => e.textContent);
        if (picture === turnedJpeg) assert.match(status, /600 x 400/); // stood upright
        await captureAndCompare(picture, { share: 0.04 });
      }
    });

    test('what does not open says why, as the command line does', async () => {
      // The reason the program gives on standard error for the same file.
      const run = spawnSync(tintcrop, ['--keys', 'enter', notAPicture, path.join(made, 'NO.85S')]);
      const reason = run.stderr.toString().trim().replace(`tintcrop: ${notAPicture}: `, '');
      assert.equal(run.status, 1);
      for (const [picture, why] of [[notAPicture, reason], [tiff, 'TIFF']]) {
        await openFiles(page, [picture]);
        const status = await page.$eval('#status', (e) => ({ text: e.textContent, error: e.classList.contains('error') }));
        assert.ok(status.error, status.text);
        assert.ok(status.text.includes(why), `${status.text} does not say ${why}`);
      }
    });

    test('a file dropped on the page opens as the picker opens it', { skip: kind !== 'chrome' && 'Chromium only: the drop of a file comes through its DevTools protocol' }, async () => {
      const cdp = await page.createCDPSession();
      const box = await stageBox(page);
      const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      const data = { items: [], files: [path.join(samples, 'rose.pcx')], dragOperationsMask: 1 };
      for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
      await page.waitForFunction(() => /rose\.pcx: 70 x 46/.test(document.getElementById('status').textContent));
      await captureAndCompare(path.join(samples, 'rose.pcx'));
    });

    test('several pictures give one file each, named as a batch names them', async () => {
      const dir = tempDir();
      const copies = ['IMG_0001.png', 'IMG_0001.pcx', 'rose.pcx'].map((n, i) => {
        const f = path.join(dir, n);
        fs.copyFileSync(lossless[i % lossless.length], f);
        return f;
      });
      copies[1] = path.join(dir, 'IMG_0001.pcx');
      fs.copyFileSync(path.join(samples, 'chelsea.pcx'), copies[1]);
      await openFiles(page, copies);
      await page.click('#capture-all');
      await page.waitForFunction(() => /written/.test(document.getElementById('status').textContent));
      const names = await page.$$eval('#downloads li', (items) => items.slice(-3).map((li) => li.querySelector('a').download));
      const batch = tempDir();
      execFileSync(tintcrop, ['--batch', batch, ...copies], { stdio: 'ignore' });
      assert.deepEqual(names, fs.readdirSync(batch).sort((x, y) => names.indexOf(x) - names.indexOf(y)));
      for (const name of names)
        sameFile(await downloaded(downloads, name), fs.readFileSync(path.join(batch, name)), name);
      fs.rmSync(dir, { recursive: true, force: true });
      fs.rmSync(batch, { recursive: true, force: true });
    });

    test('a dozen pictures and more converted at once all arrive', async () => {
      const dir = tempDir();
      const copies = Array.from({ length: 14 }, (_, i) => {
        const f = path.join(dir, `LOGO${String(i + 1).padStart(2, '0')}.pcx`);
        fs.copyFileSync(path.join(samples, 'logo.pcx'), f);
        return f;
      });
      await openFiles(page, copies);
      await roomForDownload(downloads);
      await page.click('#capture-all');
      await page.waitForFunction(() => /written/.test(document.getElementById('status').textContent), { timeout: 30000 });
      const names = await page.$$eval('#downloads li', (items) => items.slice(-14).map((li) => li.querySelector('a').download));
      assert.equal(names.length, 14);
      for (const name of names) assert.ok((await downloaded(downloads, name)).length > 0, name);
      fs.rmSync(dir, { recursive: true, force: true });
    });

    test('once loaded the page works offline, from its service worker, and can be installed', async () => {
      const page2 = await openPage(browser, server);
      await page2.evaluate(() => navigator.serviceWorker.ready);
      if (kind === 'chrome') {
        // Chromium's own verdict on the manifest, icons and service worker.
        const cdp = await page2.createCDPSession();
        const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
        assert.deepEqual(installabilityErrors, []);
      }
      server.offline = true;
      try {
        await page2.reload({ waitUntil: 'load' });
        await page2.waitForFunction(() => document.documentElement.dataset.ready === '1');
        await openFiles(page2, [path.join(samples, 'rose.pcx')]);
        assert.match(await page2.$eval('#status', (e) => e.textContent), /70 x 46/);
      } finally {
        server.offline = false;
        await page2.close();
      }
    });
  });
}
