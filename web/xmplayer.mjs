// The XM player for web pages: createPlayer(bytes, options) loads a song into a player of the
// WebAssembly library (xmplayer.wasm, beside this file) and renders its frames on request,
// exactly as the native library renders them at that rate. Works in a page, a worker and an
// AudioWorklet (which has no fetch: hand it the .wasm's bytes as options.wasm).
import { cp437Text } from './cp437.mjs';
import { cellText } from './pattern_text.mjs';

const FORMAT_S16 = 0;
const FORMAT_F32 = 1;
const CHANNELS = 2;
const NUMBER = { channels: 0, patterns: 1, instruments: 2, orders: 3, restartOrder: 4, speed: 5, bpm: 6, linear: 7 };
const XM_LOAD_TRUNCATED = 1;
const XM_OK = 0;

// One instance per compiled module and realm: every player of the page (or worklet) shares it.
const instances = new Map();
let defaultWasm = null;

function nowNs() {
  const ms = typeof performance !== 'undefined' ? performance.now() : Date.now();
  return BigInt(Math.round(ms * 1e6));
}

// Compiles xmplayer.wasm (or takes the module or bytes given).
export function compileWasm(wasm) {
  if (wasm instanceof WebAssembly.Module) return Promise.resolve(wasm);
  if (wasm) return WebAssembly.compile(wasm);
  if (!defaultWasm) {
    const url = new URL('./xmplayer.wasm', import.meta.url);
    defaultWasm = fetch(url).then((response) => {
      if (!response.ok) throw new Error(`cannot load ${url}: ${response.status}`);
      return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(response) : response.arrayBuffer().then(WebAssembly.compile);
    });
    defaultWasm.catch(() => { defaultWasm = null; });
  }
  return defaultWasm;
}

async function instanceOf(wasm) {
  const module = await compileWasm(wasm);
  let instance = instances.get(module);
  if (!instance) {
    let memory = null;
    const imports = {
      wasi_snapshot_preview1: {
        clock_time_get(clockId, precision, timePointer) {
          new DataView(memory.buffer).setBigUint64(timePointer, nowNs(), true);
          return 0;
        },
      },
      env: { emscripten_notify_memory_growth() {} },
    };
    instance = (await WebAssembly.instantiate(module, imports)).exports;
    memory = instance.memory;
    instance._initialize();
    instances.set(module, instance);
  }
  return instance;
}

function text(lib, pointer, limit) {
  return pointer ? cp437Text(new Uint8Array(lib.memory.buffer), pointer, limit) : '';
}

function asciiText(lib, pointer) {
  const bytes = new Uint8Array(lib.memory.buffer);
  let result = '';
  for (let i = pointer; bytes[i] !== 0; i++) result += String.fromCharCode(bytes[i]);
  return result;
}

// A Promise of a player for the song in `bytes` (an ArrayBuffer or a typed array).
// options: rate (frames per second, 44100 by default), format ('s16' or 'f32': what render()
// gives), classic (the classic playback), wasm (a WebAssembly.Module or the .wasm's bytes),
// measure (false: info.seconds is -1, and the load spares the play-through's measure).
// Rejects with an Error whose message is the library's reason, such as "the file is not an
// XM file".
export async function createPlayer(bytes, options = {}) {
  const rate = options.rate ?? 44100;
  const format = options.format ?? 's16';
  if (format !== 's16' && format !== 'f32') throw new Error(`unknown format ${format}: s16 or f32`);
  const lib = await instanceOf(options.wasm);
  const source = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const data = lib.WebAlloc(source.length);
  const resultCell = lib.WebAlloc(4);
  new Uint8Array(lib.memory.buffer).set(source, data);
  const measure = options.measure ?? true;
  const song = lib.WebSongOpen(data, source.length, rate, options.classic ? 1 : 0, measure ? 1 : 0, resultCell);
  const loadResult = new Int32Array(lib.memory.buffer, resultCell, 1)[0];
  lib.WebFree(data);
  lib.WebFree(resultCell);
  if (!song) throw new Error(asciiText(lib, lib.WebResultText(loadResult)));
  return makePlayer(lib, song, rate, format, loadResult === XM_LOAD_TRUNCATED);
}

function makePlayer(lib, song, rate, format, truncated) {
  const number = (name) => lib.WebSongNumber(song, NUMBER[name]);
  const channels = number('channels');
  const orders = number('orders');
  const info = {
    name: text(lib, lib.WebSongName(song), 20).trimEnd(),
    tracker: text(lib, lib.WebSongTracker(song), 20).trimEnd(),
    channels,
    patterns: number('patterns'),
    orders,
    orderPatterns: Array.from({ length: orders }, (_, order) => lib.WebOrderPattern(song, order)),
    restartOrder: number('restartOrder'),
    speed: number('speed'),
    bpm: number('bpm'),
    linearFrequencies: number('linear') === 1,
    instruments: Array.from({ length: number('instruments') }, (_, i) =>
      text(lib, lib.WebInstrumentName(song, i), 22).trimEnd()),
    seconds: lib.WebSongSeconds(song),
    rate,
    truncated,
  };
  // The render buffer and scratch records stay for the player's life: a render allocates
  // nothing in the module.
  let bufferFrames = 0;
  let buffer = 0;
  const scratch = lib.WebAlloc(4 * Math.max(2 * channels, 8));
  let closed = false;

  function check() {
    if (closed) throw new Error('the player is closed');
  }
  function room(frames) {
    if (!Number.isInteger(frames) || frames < 0) throw new RangeError('frames must be a whole number, 0 or more');
    if (frames > bufferFrames) {
      if (buffer) lib.WebFree(buffer);
      bufferFrames = Math.max(frames, 1024);
      buffer = lib.WebAlloc(bufferFrames * CHANNELS * 4);
    }
  }
  function renderRaw(frames, formatCode) {
    check();
    room(frames);
    if (lib.WebRender(song, buffer, frames, formatCode) < 0) {
      throw new Error(asciiText(lib, lib.WebResultText(lib.WebLastResult(song))));
    }
  }
  function fail(result) {
    if (result !== XM_OK) throw new Error(asciiText(lib, lib.WebResultText(result)));
  }

  const player = {
    info,
    rate,
    // Interleaved stereo, left first: the next `frames` frames (silence past a song that stopped).
    renderInt16(frames) {
      renderRaw(frames, FORMAT_S16);
      return new Int16Array(lib.memory.buffer, buffer, frames * CHANNELS).slice();
    },
    renderFloat32(frames) {
      renderRaw(frames, FORMAT_F32);
      return new Float32Array(lib.memory.buffer, buffer, frames * CHANNELS).slice();
    },
    render(frames) {
      return format === 'f32' ? player.renderFloat32(frames) : player.renderInt16(frames);
    },
    // As renderFloat32, but a view into the module's memory that the next call overwrites: for
    // an audio callback that must not make garbage.
    renderFloat32View(frames) {
      renderRaw(frames, FORMAT_F32);
      return new Float32Array(lib.memory.buffer, buffer, frames * CHANNELS);
    },
    // Where the frames rendered so far end: order, row, time (ms and s), frame, ended.
    position() {
      check();
      const frame = lib.WebPosition(song, scratch);
      const v = new Int32Array(lib.memory.buffer, scratch, 5);
      if (frame < 0) return { order: 0, row: 0, timeMs: 0, time: 0, frame: 0, playThroughs: 0, ended: false };
      return { order: v[0], row: v[1], timeMs: v[2], time: v[2] / 1000, frame, playThroughs: v[3], ended: v[4] === 1 };
    },
    // Per channel a left and a right level (0 to 1) of the chunk last rendered.
    levels() {
      check();
      const written = lib.WebChannelLevels(song, scratch, channels);
      return new Float32Array(lib.memory.buffer, scratch, 2 * written).slice();
    },
    // The next frame rendered is the one at `seconds` from the song's start.
    seek(seconds) {
      check();
      fail(lib.WebSeek(song, Number(seconds)));
    },
    setGain(decibels, rampMs = 0) {
      check();
      fail(lib.WebSetGain(song, decibels, rampMs));
    },
    setMuted(channel, muted) {
      check();
      fail(lib.WebSetMuted(song, channel, muted ? 1 : 0));
    },
    // -1 (the default) plays for ever; N plays N more times after the first play-through.
    setRepeatCount(count) {
      check();
      fail(lib.WebSetRepeatCount(song, count));
    },
    patternRows(pattern) {
      check();
      return lib.WebPatternRows(song, pattern);
    },
    // {note, instrument, volume, effect, param, text}, or null outside the pattern.
    cell(pattern, row, channel) {
      check();
      const pointer = lib.WebCell(song, pattern, row, channel);
      if (!pointer) return null;
      const b = new Uint8Array(lib.memory.buffer, pointer, 5);
      const cell = { note: b[0], instrument: b[1], volume: b[2], effect: b[3], param: b[4] };
      cell.text = cellText(cell);
      return cell;
    },
    close() {
      if (closed) return;
      closed = true;
      if (buffer) lib.WebFree(buffer);
      lib.WebFree(scratch);
      lib.WebSongClose(song);
    },
  };
  return player;
}
