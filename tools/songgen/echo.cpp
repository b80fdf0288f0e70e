/*
 * Writes echo channels into a generated song. For each ScoreEcho, every row of the play trace
 * gets, on the echo channel, the source channel's cell from delayRows played rows earlier,
 * transposed, with its volume scaled and song-wide effects dropped. Walking the trace in play
 * order lets a delay cross pattern ends and order jumps as heard. A pattern may play more than
 * once, so each written cell is remembered by pattern and row, and the echo fails when two plays
 * need different cells there.
 */
#include "tools/songgen/echo.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// A volume column value from 0x10 to 0x50 sets a volume of 0 to 64.
bool IsSetVolume(uint8_t volume) { return volume >= 0x10 && volume <= 0x50; }

// Effects the echo leaves out: panning, position, speed and global commands belong to
// the source channel or to the whole song.
bool KeptEffect(uint8_t effect, uint8_t param) {
  switch (effect) {
    case 0x8: case 0xB: case 0xD: case 0xF: case 0x10: case 0x11: case 0x19:
      return false;
    case 0xE:
      // Among the Ex commands, those with high nibble 6, 8 or E are dropped and the rest are kept.
      return (param >> 4) != 0x6 && (param >> 4) != 0x8 && (param >> 4) != 0xE;
    default:
      return true;
  }
}

uint8_t Scaled(int volume, int percent) {
  // Rounds to the nearest value and caps it at 64. Example: 40 at 50% gives 20, and 64 at 150%
  // gives 96, capped to 64.
  int scaled = static_cast<int>(std::nearbyint(volume * percent / 100.0));
  return static_cast<uint8_t>(scaled > 64 ? 64 : scaled);
}

XmwCell EchoOf(const XmwCell& source, const ScoreEcho& echo, const XmwSong& song, bool& panLost) {
  XmwCell cell;
  // An empty source cell gives an empty echo.
  if (source.note == 0 && source.instrument == 0 && source.volume == 0 && source.effect == 0 && source.param == 0)
    return cell;
  cell.note = source.note;
  // Only notes 1 to 96 are transposed, with the result clamped to that range, so a key-off (97)
  // passes unchanged.
  if (cell.note >= 1 && cell.note <= 96) {
    int note = cell.note + echo.transpose;
    cell.note = static_cast<uint8_t>(note < 1 ? 1 : note > 96 ? 96 : note);
  }
  cell.instrument = source.instrument;
  if (KeptEffect(source.effect, source.param)) {
    cell.effect = source.effect;
    cell.param = source.param;
  }
  // A kept Cxx set-volume effect is scaled the same way as the volume column.
  if (cell.effect == 0xC) cell.param = Scaled(source.param, echo.volumePercent);
  // The volume the source note starts with: its volume column, else the sample's.
  int volume = -1;
  if (IsSetVolume(source.volume)) {
    volume = source.volume - 0x10;
  } else if (source.instrument && source.instrument <= song.instruments.size() &&
             !song.instruments[source.instrument - 1].samples.empty()) {
    volume = song.instruments[source.instrument - 1].samples[0].volume;
  }
  // A panning command in the volume column (0xC0 to 0xEF) is never copied. Other volume-column
  // values are copied only when no start volume is known.
  bool panningCommand = source.volume >= 0xC0 && source.volume < 0xF0;
  if (volume >= 0) {
    // Example: volume column 0x40 is volume 48; at 50% that gives 24, so the column becomes 0x10 +
    // 0x18 = 0x28.
    cell.volume = static_cast<uint8_t>(0x10 + Scaled(volume, echo.volumePercent));
  } else if (!panningCommand) {
    cell.volume = source.volume;
  }
  // An instrument number resets the panning: set the echo's own with it, unless the
  // echo takes the panning of the sample it plays.
  if (source.instrument && echo.panning >= 0) {
    // The panning goes in an 8xx effect, which needs a free effect column. When a kept effect
    // already fills it, panLost tells the caller.
    if (cell.effect == 0 && cell.param == 0) {
      cell.effect = 0x8;
      cell.param = static_cast<uint8_t>(echo.panning);
    } else {
      panLost = true;
    }
  }
  return cell;
}

}  // namespace

bool ApplyEchoes(XmwSong& song, const std::vector<ScoreEcho>& echoes, const PlayTrace& trace) {
  const int channels = song.channels;
  // Echoes are written into the song one after another, so a later echo may use an earlier echo's
  // channel as its source. On false, the echoes already written stay in the song.
  for (const ScoreEcho& echo : echoes) {
    // The echo channel holds nothing of its own.
    for (size_t p = 0; p < song.patterns.size(); ++p)
      for (int r = 0; r < song.patterns[p].rows; ++r) {
        // Cells are stored row by row: row r, channel c sits at r * channels + c.
        const XmwCell& own = song.patterns[p].cells[static_cast<size_t>(r) * channels + echo.channel];
        if (own.note || own.instrument || own.volume || own.effect || own.param) {
          std::fprintf(stderr, "echo channel %d has its own cells (pattern %zu row %d)\n", echo.channel, p, r);
          return false;
        }
      }
    // Keyed by pattern and row, so a pattern played twice must get the same echo cell both times.
    std::map<std::pair<int, int>, XmwCell> written;
    for (size_t i = 0; i < trace.rows.size(); ++i) {
      const PlayedRow& target = trace.rows[i];
      XmwCell cell;
      bool panLost = false;
      // The first delayRows played rows have no source yet and get an empty cell, which still
      // takes part in the sameness check.
      if (i >= static_cast<size_t>(echo.delayRows)) {
        const PlayedRow& from = trace.rows[i - echo.delayRows];
        const XmwPattern& pattern = song.patterns[from.pattern];
        cell = EchoOf(pattern.cells[static_cast<size_t>(from.row) * channels + echo.source], echo, song, panLost);
        if (panLost)
          std::fprintf(stderr, "echo %d: pattern %d row %d keeps its effect, panning not set\n", echo.channel,
                       from.pattern, from.row);
      }
      auto key = std::make_pair(target.pattern, target.row);
      auto found = written.find(key);
      if (found != written.end()) {
        const XmwCell& old = found->second;
        if (old.note != cell.note || old.instrument != cell.instrument || old.volume != cell.volume ||
            old.effect != cell.effect || old.param != cell.param) {
          std::fprintf(stderr, "echo %d: pattern %d row %d would need two different cells (order %d)\n",
                       echo.channel, target.pattern, target.row, target.order);
          return false;
        }
        // A row met again with an identical cell needs no second write.
        continue;
      }
      written[key] = cell;
      song.patterns[target.pattern].cells[static_cast<size_t>(target.row) * channels + echo.channel] = cell;
    }
  }
  return true;
}
