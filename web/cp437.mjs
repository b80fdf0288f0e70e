// Names in a song are bytes of code page 437; this turns them into text without TextDecoder,
// which an AudioWorklet's scope does not have.
const UPPER_HALF =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

// The zero-ended text at `offset` of `bytes`; control bytes show as spaces.
export function cp437Text(bytes, offset, limit = 256) {
  let text = '';
  for (let i = offset; i < offset + limit && i < bytes.length && bytes[i] !== 0; i++) {
    const byte = bytes[i];
    text += byte >= 0x80 ? UPPER_HALF[byte - 0x80] : byte < 0x20 || byte === 0x7f ? ' ' : String.fromCharCode(byte);
  }
  return text;
}
