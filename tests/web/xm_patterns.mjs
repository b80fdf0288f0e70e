// Reads the pattern cells of an XM file by the format's own packing, apart from the library,
// so that the page's pattern view can be checked against what the file holds.
export function readPatterns(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const headerSize = view.getUint32(60, true);
  const channels = view.getUint16(68, true);
  const patternCount = view.getUint16(70, true);
  const orderCount = view.getUint16(64, true);
  const orders = Array.from(bytes.subarray(80, 80 + orderCount));
  const patterns = [];
  let offset = 60 + headerSize;
  for (let p = 0; p < patternCount; p++) {
    const length = view.getUint32(offset, true);
    const rows = view.getUint16(offset + 5, true);
    const packedBytes = view.getUint16(offset + 7, true);
    let at = offset + length;
    const end = at + packedBytes;
    const cells = [];
    for (let row = 0; row < rows; row++) {
      const line = [];
      for (let channel = 0; channel < channels; channel++) {
        const cell = { note: 0, instrument: 0, volume: 0, effect: 0, param: 0 };
        if (at < end) {
          const first = bytes[at];
          if (first & 0x80) {
            at++;
            if (first & 1) cell.note = bytes[at++];
            if (first & 2) cell.instrument = bytes[at++];
            if (first & 4) cell.volume = bytes[at++];
            if (first & 8) cell.effect = bytes[at++];
            if (first & 16) cell.param = bytes[at++];
          } else {
            [cell.note, cell.instrument, cell.volume, cell.effect, cell.param] = bytes.subarray(at, at + 5);
            at += 5;
          }
        }
        line.push(cell);
      }
      cells.push(line);
    }
    patterns.push(cells);
    offset += length + packedBytes;
  }
  return { channels, orders, patterns };
}
