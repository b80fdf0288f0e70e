/*
 * Builds the text lines of the full-screen view from a loaded song and a ViewState snapshot,
 * without drawing anything. BuildView lays out three head lines, then either the pattern around
 * the heard row or InstrumentLines' names, then the message's lines. It finally cuts every line to
 * the terminal width and drops trailing spaces. CellText renders one cell in the fixed CELL_WIDTH
 * layout that ViewChannels counts on. Meter turns a channel's stereo level into the bar in its
 * head.
 */
#include "tools/xmplay/pattern_view.h"

#include <cmath>
#include <cstdio>

#include "tools/xmplay/screen_text.h"

namespace {

constexpr int ROW_LABEL_WIDTH = 4;  // "123 "
constexpr int CELL_WIDTH = 13;      // "C-4 01 40 A0F"
constexpr int METER_WIDTH = 10;
constexpr float METER_DB_RANGE = 30.0f;
// Note value meaning key-off; 1 to 96 are playable notes, twelve per octave, with octaves numbered
// from 0.
constexpr int KEY_OFF = 97;

const char HEX[] = "0123456789ABCDEF";

// Writes the low byte as two upper-case hex digits; higher bits are dropped.
void AppendHex(std::string* text, int value) {
  text->push_back(HEX[(value >> 4) & 15]);
  text->push_back(HEX[value & 15]);
}

// Below 0x10 the column is empty, and 0x10 to 0x50 is a volume shown as 00 to 40. Above that, the
// high nibble picks a command letter. Examples: 0x65 gives index 0, "-5"; 0xF3 gives index 9,
// "M3"; 0x51 gives index -1, "?1".
void AppendVolumeColumn(std::string* text, int volume) {
  if (volume < 0x10) {
    *text += "..";
  } else if (volume <= 0x50) {
    AppendHex(text, volume - 0x10);
  } else {
    // The commands as the tracker shows them: slide down and up, fine down and up, vibrato
    // speed and depth, panning, pan slide left and right, portamento.
    static const char COMMANDS[] = "-+DUSVPLRM";
    const int command = (volume >> 4) - 6;
    text->push_back(command >= 0 && command < 10 ? COMMANDS[command] : '?');
    text->push_back(HEX[volume & 15]);
  }
}

// Pads with spaces or cuts, so the result is exactly width characters.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  if (text.size() > width) text.resize(width);
  return text;
}

std::string Meter(const float* levels, int channel, int levelChannels) {
  float level = 0.0f;
  // Takes the louder of the two sides. A null levels array, or a channel beyond levelChannels,
  // shows an empty meter.
  if (levels && channel < levelChannels) level = std::fmax(levels[2 * channel], levels[2 * channel + 1]);
  // In decibels, METER_DB_RANGE below full scale to full scale, as the ear hears it.
  int filled = 0;
  if (level > 0.0f) {
    const float db = 20.0f * std::log10(std::fmin(level, 1.0f));
    // Example: level 0.1 is -20 dB, and (-20+30)*10/30 = 3.3 rounds to 3 of 10 marks. Full scale
    // gives 10. Anything below -30 dB rounds under 1 and is raised to 1 by the next line.
    filled = static_cast<int>(std::lround((db + METER_DB_RANGE) * METER_WIDTH / METER_DB_RANGE));
    filled = filled < 1 ? 1 : filled > METER_WIDTH ? METER_WIDTH : filled;  // anything heard shows
  }
  return std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(METER_WIDTH - filled), ' ');
}

}  // namespace

std::string CellText(const XmPatternCell& cell) {
  static const char* const NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  std::string text;
  if (cell.note == 0) {
    text = "...";
  } else if (cell.note == KEY_OFF) {
    text = "===";
  } else if (cell.note < KEY_OFF) {
    // Example: note 49 gives name index 0 and octave 48/12 = 4, "C-4".
    text = std::string(NAMES[(cell.note - 1) % 12]) + static_cast<char>('0' + (cell.note - 1) / 12);
  } else {
    text = "???";
  }
  text += ' ';
  if (cell.instrument == 0) {
    text += "..";
  } else {
    AppendHex(&text, cell.instrument);
  }
  text += ' ';
  AppendVolumeColumn(&text, cell.volume);
  text += ' ';
  if (cell.effect == 0 && cell.param == 0) {
    text += "...";
  } else {
    // Effects 0 to 9 show as digits and 10 to 35 as letters A to Z.
    text.push_back(cell.effect < 10 ? static_cast<char>('0' + cell.effect)
                                    : cell.effect < 36 ? static_cast<char>('A' + cell.effect - 10) : '?');
    AppendHex(&text, cell.param);
  }
  return text;
}

int ViewChannels(int columns) {
  // Each channel takes CELL_WIDTH plus a separating space, except the last, hence room + 1.
  // Example: 80 columns leave 75, and 76 / 14 = 5 channels.
  const int room = columns - 1 - ROW_LABEL_WIDTH;
  return room > 0 ? (room + 1) / (CELL_WIDTH + 1) : 0;
}

std::vector<std::string> InstrumentLines(const XmModule* module) {
  XmModuleInfo info;
  XM_INIT_RECORD(info);
  XmGetModuleInfo(module, &info);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < info.instruments; ++i) {
    XmInstrumentInfo instrument;
    XM_INIT_RECORD(instrument);
    if (!XmGetInstrumentInfo(module, i, &instrument)) continue;
    std::string line;
    // Instruments are numbered from 1 in hex, using their index. One whose info cannot be read
    // gets no line, so the later numbers still match their instruments.
    AppendHex(&line, i + 1);
    line += " " + Pad(ShownName(instrument.name), 22);
    for (int32_t s = 0; s < instrument.samples; ++s) {
      XmSampleInfo sample;
      XM_INIT_RECORD(sample);
      if (!XmGetSampleInfo(module, i, s, &sample)) continue;
      const std::string name = ShownName(sample.name);
      if (!name.empty()) line += (s == 0 ? " | " : ", ") + name;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<ViewLine> BuildView(const XmModule* module, const ViewState& state, int columns, int rows) {
  XmModuleInfo info;
  XM_INIT_RECORD(info);
  XmGetModuleInfo(module, &info);
  const size_t width = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  std::vector<ViewLine> lines;
  lines.push_back({state.status, false});

  const int fit = ViewChannels(columns);
  const int first = state.firstChannel;
  // Stops at the song's channel count, so at the right edge fewer channels may show than would
  // fit.
  const int last = first + fit < info.channels ? first + fit : info.channels;  // one past
  char gain[32];
  std::snprintf(gain, sizeof gain, "gain %+.0f dB", static_cast<double>(state.gainDb));
  char shown[48];
  std::snprintf(shown, sizeof shown, "channels %d-%d of %d", first + 1, last, info.channels);
  lines.push_back({"\"" + state.songName + "\"  " + gain + "  " + shown + "  (h: keys)", false});

  std::string heads(ROW_LABEL_WIDTH, ' ');
  for (int c = first; c < last; ++c) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d ", c + 1);
    // muted may be null, which means no channel is muted.
    const bool muted = state.muted && state.muted[c];
    heads += Pad(std::string(number) + (muted ? "muted" : Meter(state.levels, c, state.levelChannels)), CELL_WIDTH);
    if (c + 1 < last) heads += ' ';
  }
  lines.push_back({heads, false});

  // The message's lines at the bottom, the pattern (or the names) between.
  std::vector<std::string> messageLines;
  // Splits at each line feed. An empty message still yields one empty line, and a trailing line
  // feed adds an empty last line.
  for (size_t from = 0;;) {
    const size_t end = state.message.find('\n', from);
    messageLines.push_back(state.message.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  // Rows left for the pattern or the names after the three head lines and the message lines.
  const int body = rows - VIEW_HEAD_LINES - static_cast<int>(messageLines.size());
  if (state.names) {
    const std::vector<std::string> names = InstrumentLines(module);
    for (int i = 0; i < body; ++i) lines.push_back({i < static_cast<int>(names.size()) ? names[i] : "", false});
  } else {
    const int32_t pattern = XmGetOrderPattern(module, state.order);
    const int32_t patternRows = XmGetPatternRows(module, pattern);
    // Puts the heard row at the middle of the body. Example: with 18 body rows and row 5, top is
    // -4, so the four lines above the pattern's first row come out blank.
    const int top = state.row - body / 2;
    for (int i = 0; i < body; ++i) {
      const int row = top + i;
      if (row < 0 || row >= patternRows) {
        lines.push_back({"", false});
        continue;
      }
      char label[16];
      std::snprintf(label, sizeof label, "%3d ", row);
      std::string text = label;
      for (int c = first; c < last; ++c) {
        // Starts zeroed, which CellText shows as an empty cell.
        XmPatternCell cell{};
        XmGetPatternCell(module, pattern, row, c, &cell);
        text += CellText(cell);
        if (c + 1 < last) text += ' ';
      }
      lines.push_back({text, row == state.row});
    }
  }
  for (const std::string& line : messageLines) lines.push_back({line, false});
  // Cuts every line to width, which is columns - 1. It then drops trailing spaces, including those
  // Pad added to the channel heads.
  for (ViewLine& line : lines) {
    if (line.text.size() > width) line.text.resize(width);
    while (!line.text.empty() && line.text.back() == ' ') line.text.pop_back();
  }
  return lines;
}
