#include "tests/replayer/tracker_text.h"

#include <cctype>


namespace {

bool Empty(char c) { return c == '.' || c == '-'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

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

bool Note(const std::string& text, uint8_t* note) {
  static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (text == "---" || text == "...") {
    *note = 0;
    return true;
  }
  if (text == "===") {
    *note = 97;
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

bool Effect(char c, uint8_t* effect) {
  if (Empty(c)) {
    *effect = 0;
    return true;
  }
  if (c >= '0' && c <= '9') {
    *effect = static_cast<uint8_t>(c - '0');
    return true;
  }
  if (c >= 'A' && c <= 'Z') {
    *effect = static_cast<uint8_t>(c - 'A' + 10);
    return true;
  }
  return false;
}

std::string Trim(const std::string& text) {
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
  return Note(t.substr(0, 3), &cell->note) && HexByte(t.substr(4, 2), &cell->instrument) &&
         HexByte(t.substr(7, 2), &cell->volume) && Effect(t[10], &cell->effect) &&
         HexByte(t.substr(11, 2), &cell->param);
}

}  // namespace

bool ParseTrackerPattern(const std::vector<std::string>& rows, uint16_t channels, XmwPattern* pattern,
                         std::string* error) {
  pattern->rows = static_cast<uint16_t>(rows.size());
  pattern->cells.assign(static_cast<size_t>(rows.size()) * channels, XmwCell{});
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t start = 0;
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
