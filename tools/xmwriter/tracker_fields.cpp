/*
 * Turns the text forms of tracker cell fields into their byte values. The parsers return false
 * without writing anything for text they do not accept, and HexDigit returns -1.
 */
#include "tools/xmwriter/tracker_fields.h"

namespace {

constexpr uint8_t KEY_OFF_NOTE = 97;

}  // namespace

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseNoteName(const std::string& text, uint8_t* note) {
  static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (text == "---" || text == "...") {
    *note = 0;
    return true;
  }
  if (text == "===") {
    *note = KEY_OFF_NOTE;
    return true;
  }
  if (text.size() != 3 || text[2] < '0' || text[2] > '7') return false;
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (text.compare(0, 2, names[semitone]) == 0) {
      *note = static_cast<uint8_t>(1 + 12 * (text[2] - '0') + semitone);
      return true;
    }
  }
  return false;
}

bool ParseEffectCode(char code, uint8_t* effect) {
  if (code >= '0' && code <= '9') {
    *effect = static_cast<uint8_t>(code - '0');
    return true;
  }
  // Only upper-case letters are effect codes: 'F' is 15.
  if (code >= 'A' && code <= 'Z') {
    *effect = static_cast<uint8_t>(code - 'A' + 10);
    return true;
  }
  return false;
}
