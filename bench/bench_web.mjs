// The page's figures in Debian's headless Chromium and Firefox: load to
// ready on localhost, the wasm and script sizes gzipped, a 12 MP JPEG and a
// 12 MP HEIC opened, how close the JPEG's file comes to the program's, the
// capture after each drag step on the 12 MP photo as JPEG and as PNG,
// and the bytes against the native program's on every bundled sample.
// Needs the page built (tools/web.sh) and build-web/native/tintcrop
// (tools/ci_web.sh makes both):
//   node bench/bench_web.mjs
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  browsers, downloaded, framing, launch, levelDifference, nativeFile, openFiles, openPage, samples, serve, site, stageBox, tempDir,
} from '../web/tests/helpers.mjs';

const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
// The page's script: its modules, each gzipped as a server sends it.
const modules = fs.readdirSync(site).filter((f) => f.endsWith('.js') && !['core.js', 'sw.js'].includes(f));
console.log('sizes gzipped (bytes): ' +
  ['core.wasm', 'core.js', 'index.html', 'style.css', 'libheif/libheif.wasm', 'libheif/libheif.js']
    .map((f) => `${f} ${gz(f)}`).join(', ') +
  `, the script's ${modules.length} modules ${modules.reduce((n, f) => n + gz(f), 0)}`);

// A 12 MP photo (4000 x 3000) with detail everywhere, as JPEG and HEIC.
const made = tempDir('tintcrop-bench-');
const jpeg = path.join(made, 'photo12.jpg'), heic = path.join(made, 'photo12.heic');
execFileSync('convert', [path.join(samples, 'coffee.png'), '-resize', '4000x3000!', '-attenuate', '0.3',
                         '+noise', 'Gaussian', '-quality', '90', jpeg]);
execFileSync('heif-enc', ['-q', '80', jpeg, '-o', heic], { stdio: 'ignore' });
// The same as PNG, which is read whole, as the program reads it.
const png = path.join(made, 'photo12.png');
execFileSync('convert', [jpeg, png]);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const server = await serve();
for (const kind of browsers) {
  const downloads = tempDir();
  const browser = await launch(kind, downloads);
  const loads = [];
  for (let i = 0; i < 5; i++) {
    const t0 = Date.now();
    const page = await openPage(browser, server);
    loads.push(Date.now() - t0);
    await page.close();
  }
  const page = await openPage(browser, server);
  const opened = {}, framed = {};
  for (const f of [jpeg, heic]) {
    // Load to framed: from handing over the file to the window drawn at
    // the zoom the picture opens at (the page's own figure is the decode).
    const t0 = Date.now();
    await openFiles(page, [f]);
    framed[path.extname(f)] = Date.now() - t0;
    opened[path.extname(f)] = Number(await page.$eval('#stage', (e) => e.dataset.openMs));
  }
  const openedAt = (await framing(page)).zoom;
  await openFiles(page, [jpeg]);
  // How close the browser's decode comes to the program's at fill and fit.
  const close = [];
  for (const [dither, key] of [['', 'Home'], ['', 'f'], ['none', 'Home'], ['none', 'f']]) {
    await page.select('#dither', dither);
    await page.focus('#stage');
    await page.keyboard.press(key);
    await page.click('#capture');
    const { repeat } = await framing(page);
    const name = await page.$eval('#downloads li:last-child a', (a) => a.download.replace(/\.85S$/, ''));
    const got = await downloaded(downloads, `${name}.85S`);
    fs.rmSync(path.join(downloads, `${name}.85S`));
    const share = levelDifference(got, nativeFile(jpeg, repeat, name));
    close.push(`${key === 'f' ? 'fit' : 'fill'} ${dither || "the tone's dither"} ${(share * 100).toFixed(2)}%`);
  }
  await page.select('#dither', '');
  await page.keyboard.press('Home');
  // Drag each 12 MP photo across the window in 30 steps; each step captures.
  const captures = {};
  for (const f of [jpeg, png]) {
    if (f !== jpeg) await openFiles(page, [f]);
    const box = await stageBox(page);
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    const steps = [];
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 30; i++) {
      await page.mouse.move(cx + i * 3, cy + i * 2);
      await framing(page);
      steps.push(Number(await page.$eval('#stage', (e) => e.dataset.captureMs)));
    }
    await page.mouse.up();
    captures[path.extname(f)] = `median ${median(steps).toFixed(2)} ms, worst ${Math.max(...steps).toFixed(2)} ms`;
  }
  // Bytes against the native program at fill on every bundled sample.
  const same = [];
  for (const f of fs.readdirSync(samples).filter((n) => /\.(png|pcx)$/.test(n))) {
    await openFiles(page, [path.join(samples, f)]);
    await page.click('#capture');
    const { repeat } = await framing(page);
    const name = await page.$eval('#downloads li:last-child a', (a) => a.download.replace(/\.85S$/, ''));
    const got = await downloaded(downloads, `${name}.85S`);
    fs.rmSync(path.join(downloads, `${name}.85S`));
    same.push(`${f} ${got.equals(nativeFile(path.join(samples, f), repeat, name)) ? 'same' : 'DIFFERENT'}`);
  }
  console.log(`${kind}: load to ready median ${median(loads)} ms (of ${loads.join(', ')}); ` +
    `12 MP JPEG decoded in ${opened['.jpg']} ms and framed in ${framed['.jpg']} ms, ` +
    `HEIC in ${opened['.heic']} and ${framed['.heic']} ms, opened at zoom ${openedAt}; ` +
    `12 MP JPEG levels differing from the program's: ${close.join(', ')}; ` +
    `capture per drag step at fill: JPEG ${captures['.jpg']}, PNG ${captures['.png']}; ` +
    `bytes vs native: ${same.join(', ')}`);
  await browser.close();
  fs.rmSync(downloads, { recursive: true, force: true });
}
server.close();
fs.rmSync(made, { recursive: true, force: true });
