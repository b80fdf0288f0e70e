/*
 * Formats the text about a song: its names and counts for printing, times as m:ss or h:mm:ss, and
 * the live status line with its progress bar. StatusLine gives the full form. FitStatusLine falls
 * back to the same line without the bar, then cuts it to fit the terminal width.
 */
#include "tools/xmplay/screen_text.h"

#include <cstdio>

namespace {

constexpr int BAR_WIDTH = 24;

std::string Counted(int32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Facts(const XmModuleInfo& info) {
  return Counted(info.channels, "channel", "channels") + ", " + Counted(info.patterns, "pattern", "patterns") + ", " +
         Counted(info.instruments, "instrument", "instruments") + ", " +
         (info.linearFrequencies ? "linear" : "Amiga") + " frequencies";
}

}  // namespace

std::string ShownName(const char* field) {
  std::string name;
  // Reads at most 20 bytes or up to a null. Control bytes and DEL become spaces, and trailing
  // spaces are removed.
  for (int i = 0; i < 20 && field[i] != '\0'; ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    name += byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string FormatTime(int64_t ms) {
  if (ms < 0) return "-:--";
  const int64_t seconds = ms / 1000;
  char text[32];
  // Example: 3725000 ms is 3725 s, shown as "1:02:05"; 65000 ms is "1:05". Minutes are not
  // zero-padded below an hour.
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  }
  return text;
}

std::string SongDescription(const std::string& path, const XmModuleInfo& info) {
  const std::string tracker = ShownName(info.trackerName);
  return path + "\n  \"" + ShownName(info.name) + "\"" + (tracker.empty() ? "" : ", saved by " + tracker) + "\n  " +
         Facts(info) + "\n";
}

std::string PlainSongLine(const std::string& path, const XmModuleInfo& info, int64_t totalMs) {
  const std::string tracker = ShownName(info.trackerName);
  return path + ": \"" + ShownName(info.name) + "\"" + (tracker.empty() ? "" : " (" + tracker + ")") + ", " +
         Facts(info) + ", " + FormatTime(totalMs) + "\n";
}

namespace {

std::string StatusTimes(const LiveStatus& status) {
  char head[64];
  // orders - 1 is the index of the last entry, so a song's first entry shows as 0 of it.
  std::snprintf(head, sizeof head, "order %3d/%-3d row %2d  ", status.order, status.orders - 1, status.row);
  std::string line = head;
  line += FormatTime(status.elapsedMs) + " / " + FormatTime(status.totalMs);
  // The play-through count appears only from the second play-through on.
  if (status.playThrough > 1) line += " x" + std::to_string(status.playThrough);
  return line;
}

std::string StatusTail(const LiveStatus& status) {
  std::string line;
  if (status.gainDb != 0.0f) {
    char gain[32];
    std::snprintf(gain, sizeof gain, "  gain %+.0f dB", static_cast<double>(status.gainDb));
    line += gain;
  }
  if (!status.mutes.empty()) line += "  mute " + status.mutes;
  if (status.paused) line += "  paused";
  return line;
}

}  // namespace

std::string FitStatusLine(const LiveStatus& status, int columns) {
  const size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  std::string line = StatusLine(status);
  // Uses the full line when it fits. Otherwise the bar is dropped and the rest is cut to room.
  if (line.size() <= room) return line;
  line = StatusTimes(status) + StatusTail(status);
  if (line.size() > room) line.resize(room);
  return line;
}

std::string StatusLine(const LiveStatus& status) {
  std::string line = StatusTimes(status) + "  [";
  int filled = 0;
  if (status.totalMs > 0) {
    // A looping song starts the bar over after each play-through.
    const int64_t part = status.elapsedMs <= status.totalMs ? status.elapsedMs : status.elapsedMs % status.totalMs;
    // Example: 30 s of 120 s fills 30000 * 24 / 120000 = 6 of 24 marks. A total of 0 or less
    // leaves the bar empty.
    filled = static_cast<int>(part * BAR_WIDTH / status.totalMs);
  }
  line += std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(BAR_WIDTH - filled), '-');
  line += "]";
  return line + StatusTail(status);
}
