// A pattern cell in tracker notation, 13 characters: note, instrument, volume column, effect,
// for example `C-4 01 40 A0F`; empty fields are dots, a key-off is `===`.
const NOTE_NAMES = ['C-', 'C#', 'D-', 'D#', 'E-', 'F-', 'F#', 'G-', 'G#', 'A-', 'A#', 'B-'];
// The volume column's commands from 0x60 on, by their high nibble: slide down and up, fine
// slide down and up, vibrato speed and depth, panning, panning slide left and right, portamento.
const VOLUME_COMMANDS = '-+DUSVPLRM';
const KEY_OFF = 97;

function hex(value, digits) {
  return value.toString(16).toUpperCase().padStart(digits, '0');
}

export function noteText(note) {
  if (note === 0) return '...';
  if (note === KEY_OFF) return '===';
  if (note > KEY_OFF) return '???';
  return NOTE_NAMES[(note - 1) % 12] + Math.floor((note - 1) / 12);
}

export function volumeText(volume) {
  if (volume < 0x10) return '..';
  if (volume <= 0x50) return hex(volume - 0x10, 2);
  if (volume < 0x60) return '??';
  return VOLUME_COMMANDS[(volume >> 4) - 6] + hex(volume & 0x0f, 1);
}

export function effectText(effect, param) {
  if (effect === 0 && param === 0) return '...';
  return (effect < 36 ? effect.toString(36).toUpperCase() : '?') + hex(param, 2);
}

// `cell`: {note, instrument, volume, effect, param}.
export function cellText(cell) {
  const instrument = cell.instrument === 0 ? '..' : hex(cell.instrument, 2);
  return `${noteText(cell.note)} ${instrument} ${volumeText(cell.volume)} ${effectText(cell.effect, cell.param)}`;
}
