/*
 * Reads row strings of tracker text into an XmwPattern. ParseTrackerPattern splits each row at
 * '|', and Cell trims each piece, checks the fixed layout and reads its fields through
 * ParseNoteName, HexByte and ParseEffectCode. The first bad cell stops the parse and names its row
 * and channel.
 */
#include "tests/replayer/tracker_text.h"

#include <cctype>

#include "tools/xmwriter/tracker_fields.h"


namespace {

bool Empty(char c) { return c == '.' || c == '-'; }

// Two hex digits, or an empty field (0).
bool HexByte(const std::string& text, uint8_t* value) {
  if (text.size() != 2) return false;
  if (Empty(text[0]) && Empty(text[1])) {
    *value = 0;
    return true;
  }
  int high = HexDigit(text[0]);
  int low = HexDigit(text[1]);
  if (high < 0 || low < 0) return false;
  *value = static_cast<uint8_t>(high * 16 + low);
  return true;
}

bool Effect(char c, uint8_t* effect) {
  if (Empty(c)) {
    *effect = 0;
    return true;
  }
  return ParseEffectCode(c, effect);
}

std::string Trim(const std::string& text) {
  // Only spaces are stripped; an all-space piece becomes "", which Cell takes as a blank cell.
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool Cell(const std::string& text, XmwCell* cell) {
  std::string t = Trim(text);
  if (t.empty()) {
    *cell = XmwCell{};
    return true;
  }
  // NNN II VV EPP
  if (t.size() != 13 || t[3] != ' ' || t[6] != ' ' || t[9] != ' ') return false;
  // Fields are read left to right and the first failure ends it, so "C-4 01 30 A05" gives note
  // C-4, instrument 1, volume 0x30, effect A and parameter 5.
  return ParseNoteName(t.substr(0, 3), &cell->note) && HexByte(t.substr(4, 2), &cell->instrument) &&
         HexByte(t.substr(7, 2), &cell->volume) && Effect(t[10], &cell->effect) &&
         HexByte(t.substr(11, 2), &cell->param);
}

}  // namespace

bool ParseTrackerPattern(const std::vector<std::string>& rows, uint16_t channels, XmwPattern* pattern,
                         std::string* error) {
  pattern->rows = static_cast<uint16_t>(rows.size());
  // Cells are row-major and reset first, so channels a row leaves out stay empty.
  pattern->cells.assign(static_cast<size_t>(rows.size()) * channels, XmwCell{});
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t start = 0;
    // Looping while start <= size also reads the piece after the last '|', even an empty one.
    // Extra pieces pass only when blank, so a trailing '|' is allowed.
    for (uint16_t c = 0; start <= rows[r].size(); ++c) {
      size_t end = rows[r].find('|', start);
      if (end == std::string::npos) end = rows[r].size();
      std::string text = rows[r].substr(start, end - start);
      if (c >= channels) {
        if (!Trim(text).empty()) {
          *error = "row " + std::to_string(r) + ": more cells than channels";
          return false;
        }
      } else if (!Cell(text, &pattern->cells[r * channels + c])) {
        *error = "row " + std::to_string(r) + ", channel " + std::to_string(c) + ": cannot read \"" + text + "\"";
        return false;
      }
      start = end + 1;
    }
  }
  return true;
}
