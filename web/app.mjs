// The page: a song chosen or dropped is read on the main thread (its description and pattern
// cells, and whether it is a song at all) and played by the worklet (xmplayer-worklet.js),
// which renders at the AudioContext's rate and reports where it is; the page follows it.
import { compileWasm, createPlayer } from './xmplayer.mjs';

const SEEK_STEP_SECONDS = 5;
const VOLUME_STEP = 5;
const GAIN_RAMP_MS = 50;
const KEY_CHANNELS = '1234567890';
const METER_FLOOR_DB = -48;

const $ = (id) => document.getElementById(id);
const ui = {
  status: $('status'), drop: $('drop'), file: $('file'), message: $('message'), name: $('song-name'),
  play: $('play'), seek: $('seek'), volume: $('volume'), position: $('position'), channels: $('channels'),
  pattern: $('pattern'),
};

const state = {
  wasmBytes: null,
  wasmModule: null,
  song: null,        // {bytes, viewer (a player on this thread for its cells), info}
  audio: null,       // {context, node}
  playing: false,
  muted: [],
  shownPattern: -1,
  rows: [],
  currentRow: null,
  seeking: false,
  pending: [],       // the worklet's reports not heard yet, oldest first
  starting: null,    // the Promise of the audio's start
};

function decibels() {
  const level = Number(ui.volume.value) / 100;
  return level === 0 ? -Infinity : 40 * Math.log10(level);
}

function clock(seconds) {
  if (!(seconds >= 0)) return '-:--.-';
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${(seconds - minutes * 60).toFixed(1).padStart(4, '0')}`;
}

function showMessage(text) {
  ui.message.textContent = text;
  ui.message.hidden = !text;
}

function showPattern(pattern) {
  const { viewer, info } = state.song;
  state.shownPattern = pattern;
  state.currentRow = null;
  const rows = viewer.patternRows(pattern);
  const lines = [];
  for (let row = 0; row < rows; row++) {
    const cells = [];
    for (let channel = 0; channel < info.channels; channel++) cells.push(viewer.cell(pattern, row, channel).text);
    const line = document.createElement('div');
    line.className = row % 4 === 0 ? 'row beat' : 'row';
    line.textContent = `${String(row).padStart(3, '0')} ${cells.join(' | ')}`;
    lines.push(line);
  }
  ui.pattern.replaceChildren(...lines);
  ui.pattern.dataset.pattern = String(pattern);
  state.rows = lines;
}

function showPosition(position) {
  const { info } = state.song;
  const pattern = info.orderPatterns[position.order] ?? 0;
  if (pattern !== state.shownPattern) showPattern(pattern);
  const line = state.rows[position.row];
  if (line !== state.currentRow) {
    if (state.currentRow) state.currentRow.classList.remove('current');
    if (line) {
      line.classList.add('current');
      ui.pattern.scrollTop = line.offsetTop - ui.pattern.offsetTop - ui.pattern.clientHeight / 2;
    }
    state.currentRow = line;
  }
  const time = position.timeMs / 1000;
  ui.position.textContent = `Order ${String(position.order).padStart(2, '0')}/${info.orders} ` +
    `Row ${String(position.row).padStart(2, '0')} ${clock(time)} / ${clock(info.seconds)}`;
  Object.assign(ui.position.dataset, { order: position.order, row: position.row, time: time.toFixed(3) });
  if (!state.seeking) ui.seek.value = String(time);
  if (position.levels) {
    ui.channels.querySelectorAll('.meter div').forEach((bar, channel) => {
      const level = Math.max(position.levels[2 * channel] ?? 0, position.levels[2 * channel + 1] ?? 0);
      // Decibels from METER_FLOOR_DB (empty) to full scale.
      const height = level > 0 ? (20 * Math.log10(level) - METER_FLOOR_DB) / -METER_FLOOR_DB : 0;
      bar.style.height = `${Math.round(Math.min(1, Math.max(0, height)) * 100)}%`;
    });
  }
}

function showChannels(channels) {
  const parts = [];
  for (let channel = 0; channel < channels; channel++) {
    const box = document.createElement('div');
    box.className = 'channel';
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'mute';
    button.dataset.channel = String(channel);
    button.textContent = String(channel + 1);
    button.title = `Mute channel ${channel + 1}`;
    button.setAttribute('aria-pressed', 'false');
    button.addEventListener('click', () => toggleMute(channel));
    const meter = document.createElement('div');
    meter.className = 'meter';
    meter.append(document.createElement('div'));
    box.append(button, meter);
    parts.push(box);
  }
  ui.channels.replaceChildren(...parts);
}

// The context's time of what is heard now: the output's own stamp where the browser gives one.
function heardTime() {
  const { context } = state.audio;
  const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
  if (stamp && stamp.contextTime > 0) return stamp.contextTime;
  return context.currentTime - (context.outputLatency || context.baseLatency || 0);
}

// A report shows once its block is heard, so the view follows the sound rather than the render.
function receivePosition(report) {
  if (!state.song) return;
  if (report.immediate) {
    state.pending = [];
    showPosition(report);
    return;
  }
  state.pending.push(report);
  const heard = heardTime();
  let due = null;
  while (state.pending.length > 0 && state.pending[0].contextTime <= heard) due = state.pending.shift();
  if (due) showPosition(due);
}

function showPendingNow() {
  if (state.pending.length > 0) showPosition(state.pending[state.pending.length - 1]);
  state.pending = [];
}

function send(message) {
  if (state.audio) state.audio.node.port.postMessage(message);
}

// The song from where the seek bar stands.
function sendSong() {
  send({ type: 'load', bytes: state.song.bytes.slice(0), wasm: state.wasmBytes.slice(0), muted: state.muted,
         decibels: decibels(), seconds: Number(ui.seek.value) });
}

async function openSong(file) {
  let bytes;
  let viewer;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    showMessage(`"${file.name}" could not be read: ${error.message}`);
    return;
  }
  try {
    viewer = await createPlayer(bytes, { wasm: state.wasmModule });
  } catch (error) {
    showMessage(`"${file.name}" is not a song this player can play: ${error.message}.`);
    return;
  }
  showMessage(viewer.info.truncated ? `"${file.name}" ends early: what it holds plays.` : '');
  if (state.song) state.song.viewer.close();
  state.song = { bytes, viewer, info: viewer.info };
  state.muted = new Array(viewer.info.channels).fill(false);
  ui.seek.value = '0';
  ui.name.textContent = viewer.info.name || file.name;
  document.title = `${ui.name.textContent} · XM player`;
  ui.seek.max = String(Math.max(0, viewer.info.seconds));
  ui.seek.disabled = false;
  ui.play.disabled = false;
  state.shownPattern = -1;
  showChannels(viewer.info.channels);
  showPosition({ order: 0, row: 0, timeMs: 0 });
  state.pending = [];
  if (state.audio) {
    sendSong();
    send({ type: 'play', playing: state.playing });
  }
}

async function startAudio() {
  const context = new AudioContext();
  await context.audioWorklet.addModule(new URL('./xmplayer-worklet.js', import.meta.url));
  const node = new AudioWorkletNode(context, 'xmplayer', { numberOfInputs: 0, outputChannelCount: [2] });
  node.connect(context.destination);
  node.port.onmessage = ({ data }) => {
    if (data.type === 'position') receivePosition(data);
    else if (data.type === 'error') showMessage(`The song could not be played: ${data.message}.`);
  };
  state.audio = { context, node };
  ui.status.textContent = `Playing at ${context.sampleRate} Hz`;
  sendSong();
}

async function togglePlay() {
  if (!state.song) return;
  if (!state.audio) {
    // One context, however quickly the key is pressed again.
    state.starting ??= startAudio();
    await state.starting;
  }
  state.playing = !state.playing;
  if (state.playing) await state.audio.context.resume();
  else showPendingNow();
  send({ type: 'play', playing: state.playing });
  ui.play.textContent = state.playing ? 'Pause' : 'Play';
  ui.play.setAttribute('aria-pressed', String(state.playing));
}

function seekTo(seconds) {
  if (!state.song) return;
  const limit = state.song.info.seconds > 0 ? state.song.info.seconds : Infinity;
  const target = Math.min(Math.max(0, seconds), limit);
  ui.seek.value = String(target);
  send({ type: 'seek', seconds: target });
  if (!state.playing) {
    // Nothing is heard: the page's own player finds the order and row there.
    const { viewer } = state.song;
    viewer.seek(target);
    viewer.renderInt16(1);
    state.pending = [];
    showPosition(viewer.position());
  }
}

function toggleMute(channel) {
  if (!state.song || channel >= state.song.info.channels) return;
  state.muted[channel] = !state.muted[channel];
  const button = ui.channels.querySelector(`button[data-channel="${channel}"]`);
  button.classList.toggle('muted', state.muted[channel]);
  button.setAttribute('aria-pressed', String(state.muted[channel]));
  send({ type: 'mute', channel, muted: state.muted[channel] });
}

function setVolume(value) {
  ui.volume.value = String(Math.min(100, Math.max(0, value)));
  send({ type: 'gain', decibels: decibels(), rampMs: GAIN_RAMP_MS });
}

function onKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const channel = KEY_CHANNELS.indexOf(event.key);
  if (event.key === ' ') togglePlay();
  else if (event.key === 'ArrowLeft') seekTo(Number(ui.seek.value) - SEEK_STEP_SECONDS);
  else if (event.key === 'ArrowRight') seekTo(Number(ui.seek.value) + SEEK_STEP_SECONDS);
  else if (event.key === 'ArrowUp') setVolume(Number(ui.volume.value) + VOLUME_STEP);
  else if (event.key === 'ArrowDown') setVolume(Number(ui.volume.value) - VOLUME_STEP);
  else if (channel >= 0) toggleMute(channel);
  else return;
  event.preventDefault();
}

async function start() {
  const response = await fetch(new URL('./xmplayer.wasm', import.meta.url));
  if (!response.ok) throw new Error(`xmplayer.wasm: ${response.status}`);
  state.wasmBytes = await response.arrayBuffer();
  state.wasmModule = await compileWasm(state.wasmBytes);
  ui.file.addEventListener('change', () => ui.file.files[0] && openSong(ui.file.files[0]));
  ui.drop.addEventListener('dragover', (event) => { event.preventDefault(); ui.drop.classList.add('over'); });
  ui.drop.addEventListener('dragleave', () => ui.drop.classList.remove('over'));
  ui.drop.addEventListener('drop', (event) => {
    event.preventDefault();
    ui.drop.classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (file) openSong(file);
  });
  ui.play.addEventListener('click', togglePlay);
  ui.seek.addEventListener('input', () => { state.seeking = true; });
  ui.seek.addEventListener('change', () => { state.seeking = false; seekTo(Number(ui.seek.value)); });
  ui.volume.addEventListener('input', () => setVolume(Number(ui.volume.value)));
  document.addEventListener('keydown', onKey);
  ui.status.textContent = 'Ready: choose or drop an XM file';
  document.documentElement.dataset.ready = 'true';
  performance.mark('xmplayer-ready');
}

start().catch((error) => {
  ui.status.textContent = `The player could not start: ${error.message}`;
  console.error(error);
});
