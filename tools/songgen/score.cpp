/*
 * Reads a line-based score and builds the song's settings, echoes, orders and patterns from it.
 * Tracks are single-channel columns of cells, either written row by row or joined from earlier
 * tracks with optional transposes. Pattern plans place tracks on channels, each with an optional
 * transpose, instrument override and volume scale. Cells are copied from tracks into patterns only
 * once the whole file has been read. The first error prints as path:line: message and stops the
 * read.
 */
#include "tools/songgen/score.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/xmwriter/tracker_fields.h"

namespace {

// One channel's column. A written track has exactly `rows` cells; a joined track is as long as all
// its parts together.
struct Track {
  int rows = 0;
  std::vector<XmwCell> cells;
};

struct Placement {
  std::string track;
  int transpose = 0;
  int instrument = 0;      // when not 0, replaces every instrument number
  int volumePercent = 100;  // scales set volumes; a note without one gets the scaled default 64
};

// `defined` separates plans that have been declared from the gaps left when the plan list grows to
// reach a higher index.
struct PatternPlan {
  bool defined = false;
  int rows = 0;
  std::map<int, Placement> channels;
};

// Holds the state shared by every parse step. `line` is the 1-based line being read and appears in
// every message. Fail always returns false, so a caller can write `return reader.Fail(...)`.
struct Reader {
  std::string path;
  int line = 0;
  bool failed = false;
  std::map<std::string, Track> tracks;
  std::vector<PatternPlan> plans;

  bool Fail(const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
    failed = true;
    return false;
  }
};

// The whole text must be consumed, so "4x" and "" are rejected. strtol accepts a leading sign,
// which is how negative transposes such as "^-12" are read.
bool ParseInt(const std::string& text, int& value, int base = 10) {
  if (text.empty()) return false;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, base);
  if (*end != '\0') return false;
  value = static_cast<int>(parsed);
  return true;
}

// Volume column: two hex digits set the volume (00..40); otherwise a letter and a hex
// digit: - slide down, + slide up, d fine down, u fine up, s vibrato speed, v vibrato
// depth, p panning, l panning slide left, r panning slide right, m tone portamento.
bool ParseVolume(const std::string& text, uint8_t& volume) {
  // ".." means an empty column. A set volume is stored as 0x10 plus its value, so "30" becomes
  // 0x40. Letter commands start at 0x60 and go up in steps of 16: "-3" becomes 0x63 and "v4"
  // becomes 0xB4.
  if (text == "..") return volume = 0, true;
  if (text.size() != 2) return false;
  int high = HexDigit(text[0]), low = HexDigit(text[1]);
  if (high >= 0 && low >= 0) {
    int value = high * 16 + low;
    if (value > 0x40) return false;
    volume = static_cast<uint8_t>(0x10 + value);
    return true;
  }
  if (low < 0) return false;
  static const char kinds[] = "-+dusvplrm";
  for (int i = 0; kinds[i]; ++i)
    if (text[0] == kinds[i]) return volume = static_cast<uint8_t>(0x60 + 16 * i + low), true;
  return false;
}

// Effect: its letter or digit (0-9, A-Z) and two hex digits.
bool ParseEffect(const std::string& text, uint8_t& effect, uint8_t& param) {
  // "..." leaves both the effect and its parameter at zero.
  if (text == "...") return effect = 0, param = 0, true;
  if (text.size() != 3) return false;
  int high = HexDigit(text[1]), low = HexDigit(text[2]);
  if (!ParseEffectCode(text[0], &effect) || high < 0 || low < 0) return false;
  param = static_cast<uint8_t>(high * 16 + low);
  return true;
}

// Row lists: 04 | 00,08,16 | 00..31/4 (every fourth row from 0 to 31).
bool ParseRows(const std::string& text, std::vector<int>& rows) {
  // Each comma-separated part is either one row or first..last with an optional /step. A range
  // whose first row is past its last adds no rows. Rows are not checked against any length here;
  // ReadCellLine does that.
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ',')) {
    size_t dots = part.find("..");
    if (dots == std::string::npos) {
      int row;
      if (!ParseInt(part, row)) return false;
      rows.push_back(row);
      continue;
    }
    int first, last, step = 1;
    std::string rest = part.substr(dots + 2);
    size_t slash = rest.find('/');
    if (!ParseInt(part.substr(0, dots), first)) return false;
    if (slash != std::string::npos) {
      if (!ParseInt(rest.substr(slash + 1), step) || step < 1) return false;
      rest = rest.substr(0, slash);
    }
    if (!ParseInt(rest, last)) return false;
    for (int row = first; row <= last; row += step) rows.push_back(row);
  }
  return !rows.empty();
}

// An empty note (0) and note 97 (key-off) pass through unchanged. A result outside 1..96 fails and
// leaves the cell as it was.
bool Transposed(XmwCell& cell, int semitones) {
  if (cell.note == 0 || cell.note == 97 || semitones == 0) return true;
  int note = cell.note + semitones;
  if (note < 1 || note > 96) return false;
  cell.note = static_cast<uint8_t>(note);
  return true;
}

// NAME or NAME^N (N semitones, may be negative).
bool SplitTranspose(const std::string& text, std::string& name, int& transpose) {
  size_t caret = text.find('^');
  // With no caret, substr to npos keeps the whole text as the name.
  name = text.substr(0, caret);
  transpose = 0;
  return caret == std::string::npos || ParseInt(text.substr(caret + 1), transpose);
}

// NAME[^N][@INSTRUMENT][%PERCENT], the suffixes in this order.
bool ParsePlacement(const std::string& text, Placement& placement) {
  // The suffixes are stripped from the end, % first and then @. For example, "bass^-12@8%50"
  // yields volume 50%, instrument 8, and track "bass" transposed down 12.
  std::string rest = text;
  size_t percent = rest.find('%');
  if (percent != std::string::npos) {
    if (!ParseInt(rest.substr(percent + 1), placement.volumePercent) || placement.volumePercent < 0) return false;
    rest = rest.substr(0, percent);
  }
  size_t at = rest.find('@');
  if (at != std::string::npos) {
    if (!ParseInt(rest.substr(at + 1), placement.instrument) || placement.instrument < 1 || placement.instrument > 128)
      return false;
    rest = rest.substr(0, at);
  }
  return SplitTranspose(rest, placement.track, placement.transpose);
}

// The instrument is replaced only on cells that already name one. Only set volumes, or a note with
// an instrument but no volume (taken as 64), are scaled. The scaled value is rounded and capped at
// 64: a volume of 32 at 75% gives (2400 + 50) / 100 = 24. Other volume column commands stay as
// they are.
void Revoiced(XmwCell& cell, const Placement& placement) {
  if (placement.instrument && cell.instrument) cell.instrument = static_cast<uint8_t>(placement.instrument);
  if (placement.volumePercent == 100) return;
  int volume = -1;
  if (cell.volume >= 0x10 && cell.volume <= 0x50) {
    volume = cell.volume - 0x10;
  } else if (cell.volume == 0 && cell.note >= 1 && cell.note <= 96 && cell.instrument) {
    volume = 64;
  }
  if (volume < 0) return;
  int scaled = (volume * placement.volumePercent + 50) / 100;
  cell.volume = static_cast<uint8_t>(0x10 + (scaled > 64 ? 64 : scaled));
}

// A comment starts with a word that begins with '#' (notes such as G#4 hold one inside).
std::vector<std::string> Tokens(const std::string& line) {
  // The first token that starts with '#' ends the line.
  std::stringstream stream(line);
  std::vector<std::string> tokens;
  std::string token;
  while (stream >> token && token[0] != '#') tokens.push_back(token);
  return tokens;
}

// The fields, in order, are row list, note, instrument, volume and effect; any left off stay
// empty. One cell is built and written to every listed row, replacing what an earlier line put
// there. Rows are checked against the track length only after all fields have parsed.
bool ReadCellLine(Reader& reader, const std::vector<std::string>& t, Track& track) {
  std::vector<int> rows;
  if (!ParseRows(t[0], rows)) return reader.Fail("bad row list '" + t[0] + "'");
  XmwCell cell;
  if (t.size() > 5) return reader.Fail("too many fields in a cell");
  if (t.size() > 1 && !ParseNoteName(t[1], &cell.note)) return reader.Fail("bad note '" + t[1] + "'");
  if (t.size() > 2 && t[2] != "..") {
    int instrument;
    if (!ParseInt(t[2], instrument) || instrument < 1 || instrument > 128)
      return reader.Fail("bad instrument '" + t[2] + "'");
    cell.instrument = static_cast<uint8_t>(instrument);
  }
  if (t.size() > 3 && !ParseVolume(t[3], cell.volume)) return reader.Fail("bad volume '" + t[3] + "'");
  if (t.size() > 4 && !ParseEffect(t[4], cell.effect, cell.param)) return reader.Fail("bad effect '" + t[4] + "'");
  for (int row : rows) {
    if (row < 0 || row >= track.rows) return reader.Fail("row " + std::to_string(row) + " outside the track");
    track.cells[row] = cell;
  }
  return true;
}

// track NAME ROWS, then cell lines up to "end"; or track NAME = PART PART ...
bool ReadTrackHeader(Reader& reader, const std::vector<std::string>& t, std::string& open) {
  if (t.size() < 3) return reader.Fail("track needs a name and a length");
  if (reader.tracks.count(t[1])) return reader.Fail("track '" + t[1] + "' defined twice");
  Track track;
  // A written track opens a block that takes cell lines until "end". A joined track ("=") is
  // complete on its header line and opens no block, and each of its parts must already be defined.
  if (t[2] != "=") {
    if (!ParseInt(t[2], track.rows) || track.rows < 1 || track.rows > 256) return reader.Fail("bad track length");
    track.cells.resize(track.rows);
    reader.tracks[t[1]] = track;
    open = t[1];
    return true;
  }
  for (size_t i = 3; i < t.size(); ++i) {
    std::string name;
    int transpose;
    if (!SplitTranspose(t[i], name, transpose)) return reader.Fail("bad part '" + t[i] + "'");
    auto found = reader.tracks.find(name);
    if (found == reader.tracks.end()) return reader.Fail("unknown track '" + name + "'");
    for (XmwCell cell : found->second.cells) {
      if (!Transposed(cell, transpose)) return reader.Fail("note out of range in '" + t[i] + "'");
      track.cells.push_back(cell);
    }
  }
  track.rows = static_cast<int>(track.cells.size());
  reader.tracks[t[1]] = track;
  return true;
}

// pattern INDEX ROWS [like OTHER], then "CHANNEL TRACK[^N]" or "CHANNEL -" lines up to "end".
bool ReadPatternHeader(Reader& reader, const std::vector<std::string>& t, int& open) {
  int index, rows;
  if (t.size() < 3 || !ParseInt(t[1], index) || !ParseInt(t[2], rows) || index < 0 || index > 255 || rows < 1 ||
      rows > 256)
    return reader.Fail("pattern needs an index and a row count");
  // Grows the plan list to reach this index; the gaps stay undefined until their own headers
  // appear.
  if (static_cast<int>(reader.plans.size()) <= index) reader.plans.resize(index + 1);
  if (reader.plans[index].defined) return reader.Fail("pattern defined twice");
  PatternPlan plan;
  // "like OTHER" copies another defined plan's channel placements but takes its own row count.
  // Lines in the block can then add, replace or remove ("-") single channels. A pattern cannot be
  // like itself, because it is still undefined at this point.
  if (t.size() == 5 && t[3] == "like") {
    int other;
    if (!ParseInt(t[4], other) || other < 0 || other >= static_cast<int>(reader.plans.size()) ||
        !reader.plans[other].defined)
      return reader.Fail("unknown pattern '" + t[4] + "'");
    plan = reader.plans[other];
  } else if (t.size() != 3) {
    return reader.Fail("extra words after the pattern header");
  }
  plan.defined = true;
  plan.rows = rows;
  reader.plans[index] = plan;
  open = index;
  return true;
}

// Cells are stored row by row, at row * channels + channel. Channels without a placement stay
// empty. Rows of a track beyond the pattern's length are dropped, and a shorter track leaves the
// rest of the pattern empty. Each track name was checked when placed, so the map lookup finds it.
bool BuildPattern(Reader& reader, const PatternPlan& plan, int channels, XmwPattern& pattern) {
  pattern.rows = static_cast<uint16_t>(plan.rows);
  pattern.cells.assign(static_cast<size_t>(plan.rows) * channels, XmwCell{});
  for (const auto& [channel, placement] : plan.channels) {
    const Track& track = reader.tracks[placement.track];
    for (int row = 0; row < plan.rows && row < track.rows; ++row) {
      XmwCell cell = track.cells[row];
      // Volume and instrument are revoiced before the placement's transpose is applied.
      Revoiced(cell, placement);
      if (!Transposed(cell, placement.transpose))
        return reader.Fail("note out of range in '" + placement.track + "' on channel " + std::to_string(channel));
      pattern.cells[static_cast<size_t>(row) * channels + channel] = cell;
    }
  }
  return true;
}

}  // namespace

bool ReadScore(const std::string& path, ScoreSong& song) {
  std::ifstream file(path);
  Reader reader;
  reader.path = path;
  if (!file) return reader.Fail("cannot read the score");
  std::string text;
  std::string openTrack;
  int openPattern = -1;
  while (std::getline(file, text)) {
    ++reader.line;
    std::vector<std::string> t = Tokens(text);
    if (t.empty()) continue;
    if (t[0] == "end") {
      if (openTrack.empty() && openPattern < 0) return reader.Fail("'end' outside a block");
      openTrack.clear();
      openPattern = -1;
      continue;
    }
    if (!openTrack.empty()) {
      if (!ReadCellLine(reader, t, reader.tracks[openTrack])) return false;
      continue;
    }
    if (openPattern >= 0) {
      int channel;
      // Channels are checked against the channel count read so far, so the "channels" statement
      // must come before any pattern block.
      if (t.size() != 2 || !ParseInt(t[0], channel) || channel < 0 || channel >= song.channels)
        return reader.Fail("expected 'CHANNEL TRACK'");
      PatternPlan& plan = reader.plans[openPattern];
      if (t[1] == "-") {
        plan.channels.erase(channel);
        continue;
      }
      Placement placement;
      if (!ParsePlacement(t[1], placement)) return reader.Fail("bad track '" + t[1] + "'");
      if (!reader.tracks.count(placement.track)) return reader.Fail("unknown track '" + placement.track + "'");
      plan.channels[channel] = placement;
      continue;
    }
    const std::string& word = t[0];
    int value = 0;
    if (word == "song" && t.size() >= 2) {
      // The name lies between the first two double quotes. With no quote at all, find returns
      // npos, npos + 1 wraps to 0, and the whole raw line becomes the name.
      song.name = text.substr(text.find('"') + 1);
      song.name = song.name.substr(0, song.name.find('"'));
    } else if ((word == "channels" || word == "speed" || word == "bpm" || word == "restart") && t.size() == 2 &&
               ParseInt(t[1], value)) {
      (word == "channels" ? song.channels : word == "speed" ? song.speed : word == "bpm" ? song.bpm : song.restart) =
          value;
    } else if (word == "echo") {
      // echo CHANNEL from SOURCE delay ROWS volume PERCENT pan PANNING|sample [transpose N]
      ScoreEcho echo;
      // The word "sample" in place of a panning number is stored as panning -1. The statement has
      // 10 words, or 12 with a transpose.
      bool sampled = t.size() >= 10 && t[9] == "sample";
      if ((t.size() != 10 && t.size() != 12) || t[2] != "from" || t[4] != "delay" || t[6] != "volume" ||
          t[8] != "pan" || !ParseInt(t[1], echo.channel) || !ParseInt(t[3], echo.source) ||
          !ParseInt(t[5], echo.delayRows) || !ParseInt(t[7], echo.volumePercent) ||
          !(sampled || ParseInt(t[9], echo.panning)) ||
          (t.size() == 12 && (t[10] != "transpose" || !ParseInt(t[11], echo.transpose))))
        return reader.Fail("expected 'echo CH from CH delay ROWS volume PERCENT pan PANNING|sample [transpose N]'");
      if (sampled) echo.panning = -1;
      song.echoes.push_back(echo);
    } else if (word == "track") {
      if (!ReadTrackHeader(reader, t, openTrack)) return false;
    } else if (word == "pattern") {
      if (!ReadPatternHeader(reader, t, openPattern)) return false;
    } else if (word == "order") {
      for (size_t i = 1; i < t.size(); ++i) {
        // Entries are only range-checked here; main checks that each one names a pattern.
        if (!ParseInt(t[i], value) || value < 0 || value > 255) return reader.Fail("bad order entry");
        song.orders.push_back(static_cast<uint8_t>(value));
      }
    } else {
      return reader.Fail("unknown statement '" + word + "'");
    }
  }
  if (!openTrack.empty() || openPattern >= 0) return reader.Fail("missing 'end' at the end of the score");
  // Every index up to the highest plan must be defined. Patterns are appended in index order, so
  // song.patterns[i] is pattern i.
  for (size_t i = 0; i < reader.plans.size(); ++i) {
    if (!reader.plans[i].defined) return reader.Fail("pattern " + std::to_string(i) + " is missing");
    XmwPattern pattern;
    if (!BuildPattern(reader, reader.plans[i], song.channels, pattern)) return false;
    song.patterns.push_back(pattern);
  }
  return !reader.failed;
}
