// xmplay: plays XM files one after another on the sound device, with a live status line and
// keys to pause, jump between order entries and move between files.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_live.h"
#include "tools/xmplay/options.h"
#include "tools/xmplay/screen_text.h"
#include "tools/xmplay/song_file.h"
#include "xmplayer/xmplayer.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int64_t RATE = 44100;
// As xmrender: a song that never ends on its own stops after 30 minutes.
constexpr int64_t PLAY_THROUGH_LIMIT = 30 * 60 * RATE;
// Keys are looked at this often; the status line is drawn at most every REDRAW_MS.
constexpr uint32_t POLL_MS = 20;
constexpr int64_t REDRAW_MS = 100;
constexpr uint32_t END_POLL_MS = 2;

enum class Outcome { Finished, Next, Previous, Quit, Failed, NoSound };

struct Session {
  const PlayOptions* options;
  XmPlayer* player;
  bool terminal;
};

void Say(const std::string& message) {
  const std::string line = "xmplay: " + message + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void Show(const std::string& text) { xm::LiveWrite(text.data(), text.size()); }

int64_t FramesToMs(int64_t frames) { return frames * 1000 / RATE; }

// Redraws the status line in place: a carriage return, the line, blanks over what the last
// one had beyond it.
struct StatusDrawer {
  std::string shown;
  int64_t drawnAtMs = -REDRAW_MS;
};

void DrawStatus(StatusDrawer* drawer, const std::string& line) {
  if (line == drawer->shown) return;
  std::string text = "\r" + line;
  if (drawer->shown.size() > line.size()) text += std::string(drawer->shown.size() - line.size(), ' ');
  Show(text);
  drawer->shown = line;
}

// Starts the song at `order`; on failure says why and gives the outcome.
bool Start(Session* session, XmModule* module, int order, const std::string& path, Outcome* outcome) {
  if (XmPlayerStartAt(session->player, module, order) == XM_OK) return true;
  char reason[256];
  if (XmPlayerDeviceError(session->player, reason, sizeof reason)) {
    Say(std::string("no sound: ") + reason);
    *outcome = Outcome::NoSound;
  } else {
    Say("cannot start playing " + path + " (out of memory?)");
    *outcome = Outcome::Failed;
  }
  return false;
}

// Plays the song until its play-through ends or a key ends it; the song is started already.
Outcome Play(Session* session, XmModule* module, const XmModuleInfo& info, int64_t totalMs,
             const std::string& path) {
  XmPlayer* player = session->player;
  const int32_t chunkFrames = XmPlayerChunkFrames(player);
  int64_t heardBeforeMs = 0;  // heard of this file before the last start
  bool paused = false;
  StatusDrawer drawer;
  int64_t clockMs = 0;  // poll time, for the redraw pace
  XmPositionReport shown;  // the last position heard before the end
  XM_INIT_RECORD(shown);
  for (;;) {
    XmPositionReport position;
    XM_INIT_RECORD(position);
    XmPlayerGetPosition(player, &position);
    const int64_t chunkStart = position.frame > chunkFrames ? position.frame - chunkFrames : 0;
    const int64_t knownEnd = XmPlayerPlayThroughEnd(player);
    const int64_t endFrame = knownEnd >= 0 && knownEnd < PLAY_THROUGH_LIMIT ? knownEnd : PLAY_THROUGH_LIMIT;
    const bool atEnd = !session->options->loop && position.frame >= endFrame;
    if (!atEnd) shown = position;
    const int64_t elapsedMs = heardBeforeMs + FramesToMs(atEnd ? endFrame : chunkStart);

    if (session->terminal && (atEnd || clockMs - drawer.drawnAtMs >= REDRAW_MS)) {
      drawer.drawnAtMs = clockMs;
      DrawStatus(&drawer, StatusLine({shown.order, info.orders, shown.row, elapsedMs, totalMs, paused}));
    }
    if (atEnd) {
      // The chunk that holds the end is being heard from about now: its frames before the end
      // are heard out, nothing after them.
      if (endFrame > chunkStart) xm::LiveSleepMs(static_cast<uint32_t>(FramesToMs(endFrame - chunkStart)));
      return Outcome::Finished;
    }

    for (xm::LiveKey key = xm::LiveReadKey(); key != xm::LiveKey::None; key = xm::LiveReadKey()) {
      switch (key) {
        case xm::LiveKey::Escape:
        case xm::LiveKey::Quit:
          return Outcome::Quit;
        case xm::LiveKey::Next:
          return Outcome::Next;
        case xm::LiveKey::Previous:
          return Outcome::Previous;
        case xm::LiveKey::Pause:
          if (XmPlayerPause(player, !paused) == XM_OK) paused = !paused;
          break;
        case xm::LiveKey::Left:
        case xm::LiveKey::Right: {
          const int order = position.order + (key == xm::LiveKey::Right ? 1 : -1);
          if (order >= info.orders) return Outcome::Next;
          heardBeforeMs = elapsedMs;
          paused = false;
          Outcome failure = Outcome::Failed;
          if (!Start(session, module, order < 0 ? 0 : order, path, &failure)) return failure;
          XmPlayerGetPosition(player, &position);
          break;
        }
        case xm::LiveKey::None:
          break;
      }
    }
    // Near the end the chunks are watched closely, to stop where the play-through ends.
    const bool endNear = !session->options->loop && position.frame + chunkFrames >= endFrame;
    const uint32_t sleepMs = endNear ? END_POLL_MS : POLL_MS;
    xm::LiveSleepMs(sleepMs);
    clockMs += sleepMs;
  }
}

Outcome PlayFile(Session* session, const std::string& path) {
  SongFile song = LoadSongFile(path);
  if (!song.module) {
    Say(song.problem);
    return Outcome::Failed;
  }
  if (!song.warning.empty()) Say(song.warning);
  XmModuleInfo info;
  XM_INIT_RECORD(info);
  XmGetModuleInfo(song.module, &info);
  const int start = session->options->startOrder;
  if (start >= info.orders) {
    Say(path + ": --start " + std::to_string(start) + " is past the song's last order entry, " +
        std::to_string(info.orders - 1));
    XmFreeModule(song.module);
    return Outcome::Failed;
  }
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.playback = session->options->classic ? XM_PLAYBACK_CLASSIC : XM_PLAYBACK_TRACKER;
  const int64_t frames = XmMeasurePlayThroughFor(&config, song.module, start, PLAY_THROUGH_LIMIT);
  const int64_t totalMs = frames >= 0 ? FramesToMs(frames) : -1;
  if (session->terminal) {
    Show(SongDescription(path, info));
    const std::string name = ShownName(info.name);
    xm::ConsoleSetTitle(("xmplay: " + (name.empty() ? path : name)).c_str());
  } else {
    Show(PlainSongLine(path, info, totalMs));
  }
  Outcome outcome = Outcome::Failed;
  if (Start(session, song.module, start, path, &outcome)) outcome = Play(session, song.module, info, totalMs, path);
  // The sound stops at once, whatever comes next.
  XmPlayerStop(session->player);
  if (session->terminal && outcome != Outcome::NoSound) Show("\n");
  XmFreeModule(song.module);
  return outcome;
}

int Run(const PlayOptions& options) {
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = options.nullDevice ? XM_DEVICE_NULL : XM_DEVICE_DEFAULT;
  config.playback = options.classic ? XM_PLAYBACK_CLASSIC : XM_PLAYBACK_TRACKER;
  XmPlayer* player = nullptr;
  XmPlayerCreateWithConfig(&config, &player);
  if (!player) {
    Say("out of memory");
    return EXIT_FAILED;
  }
  Session session{&options, player, xm::LiveOutputIsTerminal()};
  xm::LiveReadKey();  // keys without echo from here on
  const int count = static_cast<int>(options.files.size());
  std::vector<bool> failed(options.files.size(), false);
  bool anyFailed = false;
  int index = 0;
  while (index < count) {
    if (failed[index]) {  // came back past it: said once is enough
      ++index;
      continue;
    }
    const Outcome outcome = PlayFile(&session, options.files[index]);
    if (outcome == Outcome::NoSound) {
      XmPlayerDestroy(player);
      return EXIT_FAILED;  // nothing can be heard
    }
    if (outcome == Outcome::Quit) break;
    if (outcome == Outcome::Previous) {
      int previous = index - 1;
      while (previous >= 0 && failed[previous]) --previous;
      if (previous >= 0) index = previous;  // the first file starts over
      continue;
    }
    if (outcome == Outcome::Failed) {
      failed[index] = true;
      anyFailed = true;
    }
    ++index;
  }
  XmPlayerDestroy(player);
  return anyFailed ? EXIT_FAILED : 0;
}

}  // namespace

int main(int argc, char** argv) {
  PlayOptions options;
  std::string problem;
  switch (ParsePlayOptions(argc, argv, &options, &problem)) {
    case ParseResult::Help:
      std::fputs(XMPLAY_USAGE, stdout);
      return 0;
    case ParseResult::Usage:
      std::fprintf(stderr, "xmplay: %s\n", problem.c_str());
      std::fputs(XMPLAY_USAGE, stderr);
      return EXIT_USAGE;
    case ParseResult::Play:
      break;
  }
  const int code = Run(options);
  std::fflush(nullptr);
  // Ends at once, the terminal restored, as the program does: a sound library may keep a
  // thread of its own that must not see the process's exit code.
  xm::ProcessExit(static_cast<uint32_t>(code));
}
