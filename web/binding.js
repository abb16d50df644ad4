// The core (core.wasm) loaded once, and the helpers that hand it bytes and
// strings: everything that decides a byte of a file is the core's.
import createCore from './core.js';

export const core = await createCore();
export const heap = () => core.HEAPU8;
export const text = (ptr) => core.UTF8ToString(ptr);

// f(pointer) with `bytes` copied into the core's memory for the call.
export function withBytes(bytes, f) {
  const ptr = core._malloc(bytes.length || 1);
  heap().set(bytes, ptr);
  try {
    return f(ptr);
  } finally {
    core._free(ptr);
  }
}

// f(pointer) with `s` as a C string in the core's memory for the call.
export function withString(s, f) {
  const n = core.lengthBytesUTF8(s) + 1;
  const ptr = core._malloc(n);
  core.stringToUTF8(s, ptr, n);
  try {
    return f(ptr);
  } finally {
    core._free(ptr);
  }
}

// The variable names a batch gives these file names, in their order.
export function namesFor(fileNames) {
  return withString(fileNames.join('\n'), (p) => text(core._tc_names(p))).split('\n').slice(0, fileNames.length);
}
export const variableName = (fileName) => namesFor([fileName])[0];
