// The fields of a tracker cell as people write them: note names (C-4, C#4, "---" or "..."
// for none, "===" for key-off), effect codes (0-9, A-Z) and hex digits. Shared by the song
// generator's score and the tests' tracker text.
#ifndef TOOLS_XMWRITER_TRACKER_FIELDS_H
#define TOOLS_XMWRITER_TRACKER_FIELDS_H

#include <cstdint>
#include <string>

// 0..15, or -1 for a character that is not a hex digit.
int HexDigit(char c);

// The cell's note byte: 1..96 for C-0..B-7, 0 for none, 97 for key-off (the file's value).
bool ParseNoteName(const std::string& text, uint8_t* note);

// The effect number of a code character: 0..9 for the digits, 10..35 for A..Z.
bool ParseEffectCode(char code, uint8_t* effect);

#endif
