// Saving: the framed window as a download named NAME.85S, one list item per
// file saved with its repeat options, and "Convert all at fill" for the
// pictures opened together, named as a batch names them.
import { core, heap, namesFor, text, variableName, withString } from './binding.js';
import { framingNow, restore } from './framing.js';
import { openInCore, openPicture } from './pictures.js';
import { $, setStatus, view } from './state.js';

// Chromium drops, without a word, the eleventh download a page asks for
// within about a second of the first of ten: a run of saves is spaced to
// stay under that.
const recentSaves = [];
async function roomForDownload() {
  for (;;) {
    const now = performance.now();
    while (recentSaves.length && now - recentSaves[0] > 1200) recentSaves.shift();
    if (recentSaves.length < 10) {
      recentSaves.push(now);
      return;
    }
    await new Promise((r) => setTimeout(r, 1200 - (now - recentSaves[0])));
  }
}

function download(name, bytes, repeat) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = `${name}.85S`;
  a.textContent = `${name}.85S`;
  const item = document.createElement('li');
  item.append(a, ` ${repeat}`);
  $('downloads').append(item);
  a.click();
}

function encodeWindow(name) {
  return withString(name, (p) => {
    const size = core._tc_encode(p);
    const at = core._tc_file_bytes();
    return heap().slice(at, at + size);
  });
}

export function capture() {
  if (!view.picture) return;
  core._tc_set_framing(view.anchorX, view.anchorY, view.zoom, view.bright ? 1 : 0);
  const name = variableName(view.picture.name);
  const repeat = text(core._tc_repeat());
  download(name, encodeWindow(name), repeat);
  $('repeat').textContent = repeat;
  setStatus(`Wrote ${name}.85S: variable ${name}; to repeat: ${repeat}`);
}

// Every picture opened together at fill, centred or (the choice beside the
// button) at its subject as --at auto frames it, with the settings in
// force; the picture on show comes back as it was framed.
export async function captureAll() {
  const files = view.files;
  const names = namesFor(files.map((f) => f.name));
  const shown = view.picture?.file;
  let written = 0;
  const failed = [];
  for (let i = 0; i < files.length; i++) {
    setStatus(`Converting ${files[i].name} (${i + 1} of ${files.length})…`);
    try {
      await openInCore(files[i]);
      core._tc_fill();
      if ($('capture-all-subject').checked) core._tc_subject();
      await roomForDownload();
      download(names[i], encodeWindow(names[i]), text(core._tc_repeat()));
      written++;
    } catch (e) {
      failed.push(`${files[i].name}: ${e.message}`);
    }
  }
  if (shown) {
    const keep = framingNow();
    await openPicture(shown);
    restore(keep);
  }
  setStatus(`${written} written, ${failed.length} failed${failed.length ? ': ' + failed.join('; ') : ''}`,
            failed.length > 0);
}
