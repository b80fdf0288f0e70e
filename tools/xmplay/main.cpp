// xmplay: plays XM and MOD files one after another on the sound device. On a terminal it shows
// the pattern heard with a level meter per channel (or, on a small terminal, a status line)
// and takes keys: pause, seek, jumps between order entries and files, gain, mutes and solos.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_live.h"
#include "tools/xmplay/options.h"
#include "tools/xmplay/pattern_view.h"
#include "tools/xmplay/screen_text.h"
#include "tools/xmplay/song_file.h"
#include "tools/xmplay/song_list.h"
#include "xmplayer/xmplayer.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
// As xmrender: a song that never ends on its own stops after 30 minutes.
constexpr int64_t PLAY_THROUGH_LIMIT_SECONDS = 30 * 60;
// The view is drawn at most every VIEW_REDRAW_MS (25 times a second), the status line every
// STATUS_REDRAW_MS. Between two drawings the loop sleeps on the keyboard (a key, a signal or
// output that has gone wakes it at once), never longer than IDLE_MS, nor than COUNTED_END_MS
// where a play-through count ends the song (that end shows only once it is heard), nor past
// the chunk before the song's end, from where END_POLL_MS watches for it.
constexpr int64_t VIEW_REDRAW_MS = 40;
constexpr int64_t STATUS_REDRAW_MS = 100;
constexpr int64_t IDLE_MS = 500;
constexpr int64_t COUNTED_END_MS = 50;
constexpr uint32_t END_POLL_MS = 2;
constexpr int64_t SEEK_SECONDS = 10;
constexpr float GAIN_STEP_DB = 1.0f;
constexpr float GAIN_LOWEST_DB = -60.0f;
constexpr float GAIN_HIGHEST_DB = 12.0f;
constexpr int32_t GAIN_RAMP_MS = 30;  // no click
constexpr int MUTE_KEYS = 10;         // 1 .. 9, 0: channels 1 .. 10

// Two lines that fit 80 columns.
const char HELP[] =
    "q quit  space pause  , . 10 s back, on  left right order entry  p n file\n"
    "+ - gain  1-9 0 mute channel 1-10  s and 1-9 0 solo  < > channels  i names";

enum class Outcome { Finished, Next, Previous, Quit, Failed, NoSound, OutputGone };

struct Session {
  const PlayOptions* options;
  XmPlayer* player;
  bool terminal;
  int64_t rate;
  float gainDb;  // holds from song to song
};

// What one song's play shows and how the keys have set it.
struct SongState {
  bool paused = false;
  int64_t heardBeforeMs = 0;  // heard of this file before the last start at an entry
  int lastPlayThroughs = 0;
  int64_t playThroughStart = 0;  // frame where the play-through heard began
  bool muted[XM_MAX_CHANNELS] = {};
  bool soloPending = false;
  int firstChannel = 0;
  bool names = false;
  bool help = false;
  std::string message;
  LiveStatus status{};
};

// What is on the screen: the status line on the normal screen, or the view on a screen of
// its own.
struct Screen {
  bool view = false;
  int columns = 80;
  int rows = 24;
  std::vector<ViewLine> shown;  // the view's lines as drawn
  std::string statusShown;      // the status line as drawn
  int64_t drawnAtMs = -1000000;
};

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Say(const std::string& message) {
  const std::string line = "xmplay: " + message + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

bool Show(const std::string& text) { return xm::LiveWrite(text.data(), text.size()); }

// Says why standard output takes no more (a pipe's reader gone: nothing to say).
void SayOutputProblem() {
  if (xm::LiveOutputState() == xm::LiveOutput::Failed)
    Say(std::string("cannot write to standard output: ") + xm::LiveOutputProblem());
}

int64_t FramesToMs(const Session* session, int64_t frames) { return frames * 1000 / session->rate; }

// Picks the view or the status line for the terminal's size now, and has everything drawn again.
void SetUpScreen(Screen* screen) {
  int columns = 0, rows = 0;
  if (xm::LiveScreenSize(&columns, &rows)) {
    screen->columns = columns;
    screen->rows = rows;
  }
  const bool view = screen->columns >= VIEW_MIN_COLUMNS && screen->rows >= VIEW_MIN_ROWS;
  if (view) {
    xm::LiveScreenEnter();  // again after a stop: the screen is cleared and drawn anew
  } else if (screen->view) {
    xm::LiveScreenLeave();
  }
  screen->view = view;
  screen->shown.clear();
  screen->statusShown.clear();
  screen->drawnAtMs = -1000000;
}

void LeaveScreen(Screen* screen) {
  if (screen->view) xm::LiveScreenLeave();
  screen->view = false;
}

// Redraws the status line in place: a carriage return, the line, blanks to its end.
bool DrawStatus(Screen* screen, const std::string& line) {
  if (line == screen->statusShown) return true;
  std::string text = "\r" + line;
  if (screen->statusShown.size() > line.size()) text += std::string(screen->statusShown.size() - line.size(), ' ');
  if (screen->statusShown.empty()) text += "\x1b[K";  // after a resize: whatever stood there
  screen->statusShown = line;
  xm::LiveLineOpen(true);
  return Show(text);
}

// Redraws the lines of the view that changed.
bool DrawView(Screen* screen, const std::vector<ViewLine>& lines) {
  bool drawn = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < screen->shown.size() && screen->shown[i] == lines[i]) continue;
    xm::LiveScreenLine(static_cast<int>(i), lines[i].text.data(), lines[i].text.size(), screen->columns,
                       lines[i].highlight);
    drawn = true;
  }
  screen->shown = lines;
  return !drawn || xm::LiveScreenFlush();
}

// A line above the status line (help, names), on a screen without the view.
bool SayAboveStatus(Screen* screen, const std::string& text) {
  std::string line = text;
  if (screen->columns > 1 && line.size() > static_cast<size_t>(screen->columns - 1)) line.resize(screen->columns - 1);
  screen->statusShown.clear();
  return Show("\r" + line + "\x1b[K\n");
}

std::string MutedList(const SongState& state, int channels) {
  std::string list;
  for (int c = 0; c < channels; ++c)
    if (state.muted[c]) list += (list.empty() ? "" : " ") + std::to_string(c + 1);
  return list;
}

void SetMuted(Session* session, SongState* state, int channel, bool muted) {
  if (XmPlayerSetChannelMuted(session->player, channel, muted) == XM_OK) state->muted[channel] = muted;
}

// Digit key `digit` (0 is the tenth channel): mutes or unmutes that channel, or plays it
// alone after s (again: all channels play).
void ChannelKey(Session* session, SongState* state, int channels, int digit) {
  const int channel = digit == 0 ? MUTE_KEYS - 1 : digit - 1;
  const bool solo = state->soloPending;
  state->soloPending = false;
  if (channel >= channels) {
    state->message = "no channel " + std::to_string(channel + 1);
    return;
  }
  if (!solo) {
    SetMuted(session, state, channel, !state->muted[channel]);
    state->message = "channel " + std::to_string(channel + 1) + (state->muted[channel] ? " muted" : " heard");
    return;
  }
  bool alone = !state->muted[channel];
  for (int c = 0; c < channels && alone; ++c) alone = c == channel || state->muted[c];
  for (int c = 0; c < channels; ++c) SetMuted(session, state, c, !alone && c != channel);
  state->message = alone ? "all channels heard" : "channel " + std::to_string(channel + 1) + " alone";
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
Outcome Play(Session* session, XmModule* module, const XmModuleInfo& info, int64_t totalMs, const std::string& path,
             Screen* screen, SongState* state) {
  XmPlayer* player = session->player;
  const PlayOptions& options = *session->options;
  const int32_t chunkFrames = XmPlayerChunkFrames(player);
  const int64_t limitFrames = PLAY_THROUGH_LIMIT_SECONDS * session->rate;
  const bool endsByCount = options.repeat >= 0;
  const std::string songName = ShownName(info.name);
  float levels[2 * XM_MAX_CHANNELS];
  XmPositionReport shown;  // the last position heard before the end
  XM_INIT_RECORD(shown);
  for (;;) {
    if (session->terminal) {
      const xm::LiveNews news = xm::LiveTakeNews();
      if (news.continued || news.resized) SetUpScreen(screen);
    }
    if (xm::LiveOutputState() != xm::LiveOutput::Fine) return Outcome::OutputGone;

    XmPositionReport position;
    XM_INIT_RECORD(position);
    XmPlayerGetPosition(player, &position);
    int64_t chunkStart = position.frame > chunkFrames ? position.frame - chunkFrames : 0;
    const int64_t knownEnd = XmPlayerPlayThroughEnd(player);
    const int64_t endFrame = knownEnd >= 0 && knownEnd < limitFrames ? knownEnd : limitFrames;
    bool atEnd = false;
    if (endsByCount) {
      atEnd = position.ended;
    } else if (!options.loop) {
      atEnd = position.frame >= endFrame;
    }
    if (!atEnd) shown = position;
    if (shown.playThroughs > state->lastPlayThroughs) {
      // A new play-through: the first ends where the player found it, later ones about here.
      state->playThroughStart = state->lastPlayThroughs == 0 && knownEnd >= 0 ? knownEnd : chunkStart;
      state->lastPlayThroughs = shown.playThroughs;
    }
    const int64_t heardFrame = atEnd && !endsByCount ? endFrame : chunkStart;
    const bool later = shown.playThroughs > 0;
    state->status = {shown.order,
                     info.orders,
                     shown.row,
                     later ? FramesToMs(session, std::max<int64_t>(0, heardFrame - state->playThroughStart))
                           : state->heardBeforeMs + FramesToMs(session, heardFrame),
                     totalMs,
                     state->paused,
                     shown.playThroughs + 1,
                     session->gainDb,
                     MutedList(*state, info.channels)};

    const int64_t nowMs = NowMs();
    const int64_t redrawMs = screen->view ? VIEW_REDRAW_MS : STATUS_REDRAW_MS;
    if (session->terminal && (atEnd || nowMs - screen->drawnAtMs >= redrawMs)) {
      screen->drawnAtMs = nowMs;
      bool drawn = true;
      if (screen->view) {
        const int32_t channels = XmPlayerGetChannelLevels(player, levels, XM_MAX_CHANNELS);
        ViewState view{StatusLine(state->status),
                       songName,
                       session->gainDb,
                       shown.order,
                       shown.row,
                       levels,
                       channels,
                       state->muted,
                       state->firstChannel,
                       state->names,
                       state->help ? HELP : state->message};
        drawn = DrawView(screen, BuildView(module, view, screen->columns, screen->rows));
      } else {
        drawn = DrawStatus(screen, FitStatusLine(state->status, screen->columns));
      }
      if (!drawn) return Outcome::OutputGone;
    }
    if (atEnd) {
      // The chunk that holds the end is being heard from about now: its frames before the end
      // are heard out, nothing after them. Rounded up, and one poll period more: a device's
      // position may run a frame or two ahead of its sound.
      if (!endsByCount && endFrame > chunkStart) {
        const int64_t frames = endFrame - chunkStart;
        xm::LiveSleepMs(static_cast<uint32_t>((frames * 1000 + session->rate - 1) / session->rate) + END_POLL_MS);
      }
      return Outcome::Finished;
    }

    // Near the end the chunks are watched closely, to stop where the play-through ends.
    const bool endsAtFrame = !options.loop && !endsByCount;
    const bool endNear = endsAtFrame && position.frame + chunkFrames >= endFrame;
    int64_t waitMs = IDLE_MS;
    if (session->terminal) {
      waitMs = std::min(waitMs, std::max<int64_t>(1, screen->drawnAtMs + redrawMs - nowMs));
    }
    if (endsByCount) waitMs = std::min(waitMs, COUNTED_END_MS);
    if (endsAtFrame) {
      waitMs = std::min(waitMs, std::max<int64_t>(END_POLL_MS, FramesToMs(session, endFrame - chunkFrames - position.frame)));
    }
    if (endNear) waitMs = END_POLL_MS;
    for (xm::LiveKey key = xm::LiveWaitKey(static_cast<uint32_t>(waitMs)); key != xm::LiveKey::None;
         key = xm::LiveReadKey()) {
      if (key >= xm::LiveKey::Digit0 && key <= xm::LiveKey::Digit9) {
        if (session->terminal)
          ChannelKey(session, state, info.channels, static_cast<int>(key) - static_cast<int>(xm::LiveKey::Digit0));
        continue;
      }
      state->soloPending = false;
      switch (key) {
        case xm::LiveKey::Escape:
        case xm::LiveKey::Quit:
          return Outcome::Quit;
        case xm::LiveKey::Next:
          return Outcome::Next;
        case xm::LiveKey::Previous:
          return Outcome::Previous;
        case xm::LiveKey::Pause:
          if (XmPlayerPause(player, !state->paused) == XM_OK) state->paused = !state->paused;
          break;
        case xm::LiveKey::Left:
        case xm::LiveKey::Right: {
          const int order = position.order + (key == xm::LiveKey::Right ? 1 : -1);
          if (order >= info.orders) return Outcome::Next;
          state->heardBeforeMs = state->status.elapsedMs;
          state->paused = false;
          state->lastPlayThroughs = 0;
          Outcome failure = Outcome::Failed;
          if (!Start(session, module, order < 0 ? 0 : order, path, &failure)) return failure;
          XmPlayerGetPosition(player, &position);
          break;
        }
        default:
          break;
      }
      if (!session->terminal) continue;  // the keys below change what a terminal shows
      switch (key) {
        case xm::LiveKey::SeekBack:
        case xm::LiveKey::SeekForward: {
          const int64_t step = SEEK_SECONDS * session->rate;
          int64_t target = chunkStart + (key == xm::LiveKey::SeekForward ? step : -step);
          if (target < 0) target = 0;
          if (XmPlayerSeek(player, target) != XM_OK) {
            Outcome failure = Outcome::Failed;
            if (!Start(session, module, options.startOrder, path, &failure)) return failure;
          }
          if (target < state->playThroughStart) state->lastPlayThroughs = 0;
          state->paused = false;
          chunkStart = target;  // a second key at once seeks on from here
          break;
        }
        case xm::LiveKey::GainUp:
        case xm::LiveKey::GainDown: {
          float gain = session->gainDb + (key == xm::LiveKey::GainUp ? GAIN_STEP_DB : -GAIN_STEP_DB);
          gain = std::min(GAIN_HIGHEST_DB, std::max(GAIN_LOWEST_DB, gain));
          if (XmPlayerSetGain(player, gain, GAIN_RAMP_MS) == XM_OK) session->gainDb = gain;
          char text[32];
          std::snprintf(text, sizeof text, "gain %+.0f dB", static_cast<double>(session->gainDb));
          state->message = text;
          break;
        }
        case xm::LiveKey::Solo:
          state->soloPending = true;
          state->message = "solo: which channel (1-9, 0)?";
          break;
        case xm::LiveKey::ChannelsLeft:
        case xm::LiveKey::ChannelsRight: {
          const int fit = std::max(1, ViewChannels(screen->columns));
          const int most = std::max(0, info.channels - fit);
          state->firstChannel += key == xm::LiveKey::ChannelsRight ? 1 : -1;
          state->firstChannel = std::min(most, std::max(0, state->firstChannel));
          break;
        }
        case xm::LiveKey::Info:
          if (screen->view) {
            state->names = !state->names;
          } else {
            for (const std::string& line : InstrumentLines(module))
              if (!SayAboveStatus(screen, line)) return Outcome::OutputGone;
          }
          break;
        case xm::LiveKey::Help:
          if (screen->view) {
            state->help = !state->help;
          } else {
            const std::string help = HELP;
            const size_t split = help.find('\n');
            if (!SayAboveStatus(screen, help.substr(0, split)) || !SayAboveStatus(screen, help.substr(split + 1)))
              return Outcome::OutputGone;
          }
          break;
        default:
          break;
      }
      screen->drawnAtMs = -1000000;  // what the key did shows at once
    }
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
  config.rate = static_cast<int32_t>(session->rate);
  const int64_t frames =
      XmMeasurePlayThroughFor(&config, song.module, start, PLAY_THROUGH_LIMIT_SECONDS * session->rate);
  const int64_t totalMs = frames >= 0 ? FramesToMs(session, frames) : -1;
  bool written = true;
  if (session->terminal) {
    written = Show(SongDescription(path, info));
    const std::string name = ShownName(info.name);
    xm::ConsoleSetTitle(("xmplay: " + (name.empty() ? path : name)).c_str());
  } else {
    written = Show(PlainSongLine(path, info, totalMs));
  }
  if (!written) {
    XmFreeModule(song.module);
    return Outcome::OutputGone;
  }
  for (int32_t c = 0; c < XM_MAX_CHANNELS; ++c) XmPlayerSetChannelMuted(session->player, c, false);
  Screen screen;
  SongState state;
  Outcome outcome = Outcome::Failed;
  if (Start(session, song.module, start, path, &outcome)) {
    if (session->terminal) SetUpScreen(&screen);
    outcome = Play(session, song.module, info, totalMs, path, &screen, &state);
  }
  // The sound stops at once, whatever comes next.
  XmPlayerStop(session->player);
  if (session->terminal && outcome != Outcome::NoSound && outcome != Outcome::Failed) {
    if (screen.view) {
      // The view goes; the last status line stays on the normal screen below the description.
      LeaveScreen(&screen);
      Show("\r" + FitStatusLine(state.status, screen.columns));
    }
    Show("\n");
    xm::LiveLineOpen(false);
  } else if (session->terminal && outcome == Outcome::Failed && !screen.statusShown.empty()) {
    Show("\n");
    xm::LiveLineOpen(false);
  }
  LeaveScreen(&screen);
  XmFreeModule(song.module);
  return outcome;
}

int Run(const PlayOptions& options) {
  std::vector<std::string> problems;
  std::vector<std::string> files = ExpandFolders(options.files, &problems);
  for (const std::string& problem : problems) Say(problem);
  if (options.shuffle) std::shuffle(files.begin(), files.end(), std::mt19937(std::random_device()()));

  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = options.nullDevice ? XM_DEVICE_NULL : XM_DEVICE_DEFAULT;
  config.playback = options.classic ? XM_PLAYBACK_CLASSIC : XM_PLAYBACK_TRACKER;
  config.rate = options.rate;
  XmPlayer* player = nullptr;
  XmPlayerCreateWithConfig(&config, &player);
  if (!player) {
    Say("out of memory");
    return EXIT_FAILED;
  }
  if (options.repeat >= 0) XmPlayerSetRepeatCount(player, options.repeat);
  Session session{&options, player, xm::LiveOutputIsTerminal(), options.rate ? options.rate : XM_OUTPUT_RATE, 0.0f};
  xm::LiveReadKey();  // keys without echo from here on
  const int count = static_cast<int>(files.size());
  std::vector<bool> failed(files.size(), false);
  bool anyFailed = !problems.empty();
  int index = 0;
  while (index < count) {
    if (failed[index]) {  // came back past it: said once is enough
      ++index;
      continue;
    }
    const Outcome outcome = PlayFile(&session, files[index]);
    if (outcome == Outcome::NoSound || outcome == Outcome::OutputGone) {
      if (outcome == Outcome::OutputGone) SayOutputProblem();
      XmPlayerDestroy(player);
      return EXIT_FAILED;  // nothing can be heard, or nothing shown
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
