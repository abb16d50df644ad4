// The tone and dither controls, read and set through the core as the
// command line's options: the core holds the settings, the controls show
// them.
import { core, text, withString } from './binding.js';
import { changed } from './drawing.js';
import { remember } from './framing.js';
import { $, setStatus, view } from './state.js';

const ranges = ['brightness', 'contrast', 'gamma', 'lcd-gamma'];
// The dither table's rows, by the names --dither takes.
const ditherNames = [];
for (let i = 0; text(core._tc_dither_name(i)) !== ''; i++) ditherNames.push(text(core._tc_dither_name(i)));

// The controls as options, as the command line takes them: no --tone for
// the picture's own (the LCD's for a photo, the DOS conversion for a PCX
// file), no --dither for the tone's own.
export function controlsToSettings() {
  const options = [];
  if ($('tone').value) options.push(`--tone ${$('tone').value}`);
  if ($('dither').value) options.push(`--dither ${$('dither').value}`);
  for (const id of ranges) options.push(`--${id} ${$(id).value}`);
  if ($('auto-levels').checked) options.push('--auto-levels');
  if (withString(options.join(' '), (p) => core._tc_set_options(p)) !== 0) setStatus(text(core._tc_text()), true);
  settingsToControls();
  changed();
}

export function settingsToControls() {
  const value = [core._tc_setting(0), core._tc_setting(1) / 100, core._tc_setting(2) / 100];
  $('brightness').value = value[0];
  $('contrast').value = value[1];
  $('gamma').value = value[2];
  $('lcd-gamma').value = core._tc_setting(5) / 100;
  // A control left at "the own" stays so while the setting is the own.
  const tone = core._tc_setting(4) ? 'lcd' : 'classic';
  if ($('tone').value !== '' || tone !== (core._tc_picture_tone() ? 'lcd' : 'classic')) $('tone').value = tone;
  const dither = ditherNames[core._tc_setting(3)];
  const own = ditherNames[core._tc_tone_dither(core._tc_setting(4))];
  if ($('dither').value !== '' || dither !== own) $('dither').value = dither;
  $('auto-levels').checked = core._tc_setting(6) === 1;
  for (const id of ranges) document.querySelector(`output[for="${id}"]`).textContent = $(id).value;
}

export function watchControls() {
  for (const name of ditherNames) $('dither').append(new Option(name));
  for (const id of ['tone', 'dither', ...ranges, 'auto-levels'])
    $(id).addEventListener('input', controlsToSettings);
  $('bright-surround').addEventListener('change', () => {
    remember();
    view.bright = $('bright-surround').checked;
    changed();
  });
  $('classic-look').addEventListener('change', () => { view.lcdLook = !$('classic-look').checked; changed(); });
}
