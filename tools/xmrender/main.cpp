// xmrender: renders an XM file offline to a stereo WAV file (16-bit or float, 44,100 Hz or
// another rate), chunk by chunk exactly as the wave device would receive them; with stems, one
// more file per channel.
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <direct.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/load_messages.h"
#include "tools/common/file_stream.h"
#include "tools/xmrender/path_identity.h"
#include "tools/xmrender/safe_output.h"
#include "tools/xmrender/wav_header.h"
#include "xmplayer/xmplayer.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int64_t MAX_PLAY_THROUGH_SECONDS = 30 * 60;
constexpr int64_t MIXING_RATE = 44100;
constexpr int64_t CHUNK_FRAMES = 884;

const char USAGE[] =
    "usage: xmrender [--seconds S | --chunks N] [--start ORDER] [--reports FILE] [--rate R]\n"
    "                [--format s16|f32] [--gain DB] [--mute LIST] [--stems DIR] [--seek SECONDS]\n"
    "                [--repeat N] [--classic] INPUT OUTPUT.wav\n"
    "  Renders INPUT (an XM or MOD file) to a stereo WAV file, 16-bit at 44,100 Hz unless told otherwise ('-'\n"
    "  reads standard input, or writes standard output). The WAV and reports files replace what\n"
    "  is at their paths only once everything was written.\n"
    "  --chunks N      exactly N chunks (884 frames at 44,100 Hz: 20 ms) from the song's start\n"
    "  --seconds S     the chunks that cover S seconds\n"
    "  (neither)       one play-through: up to where the song first steps past its last order\n"
    "                  entry or jumps to an order already played, at most 30 minutes\n"
    "  --start ORDER   start at entry ORDER of the order table (0, the song's start, by\n"
    "                  default), as a player started there does: the chunks, the play-through\n"
    "                  and the reports' times count from there\n"
    "  --reports FILE  one line per chunk: chunk order row timeMs\n"
    "  --rate R        frames per second, 8000 to 192000 (44100 by default)\n"
    "  --format F      s16 (16-bit, the default) or f32 (32-bit float, full scale 1.0, not clamped)\n"
    "  --gain DB       master gain in decibels, up to +24 (0: every frame as it is)\n"
    "  --mute LIST     channels to mute, counted from 1, for example 1,3\n"
    "  --stems DIR     also one WAV file per channel in DIR (made if missing), named by the\n"
    "                  channel's number from 1 (1.wav, 2.wav, ...): the channel alone, as long\n"
    "                  as OUTPUT.wav; together they add up to it\n"
    "  --seek SECONDS  begin this far into the song (from the --start entry): the frames are\n"
    "                  those the whole render has there; chunks and seconds count from there\n"
    "  --repeat N      play the song N more times after its first play-through, then stop (with\n"
    "                  neither --chunks nor --seconds: the file ends there; needs a file output)\n"
    "  --classic       the classic playback (the player's reference rules) instead of the\n"
    "                  tracker playback, which plays the song as the format's tracker does\n";

struct Options {
  int64_t chunks = -1;     // --chunks
  double seconds = -1.0;   // --seconds
  int32_t start = -1;      // --start
  const char* reports = nullptr;
  int32_t rate = 0;            // --rate; 0: the default
  bool floatFormat = false;    // --format f32
  double gainDb = 0.0;         // --gain
  bool gainGiven = false;
  uint32_t mutedChannels = 0;  // --mute, bit c for channel c + 1
  const char* stems = nullptr;  // --stems
  double seek = -1.0;          // --seek
  int32_t repeat = -1;         // --repeat; -1: not given
  bool classic = false;        // --classic
  const char* input = nullptr;
  const char* output = nullptr;
};

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "xmrender: %s\n", problem);
  std::fputs(USAGE, stderr);
  return EXIT_USAGE;
}

// The most chunks a WAV file can hold.
constexpr int64_t MAX_CHUNKS = static_cast<int64_t>(WAV_MAX_DATA_BYTES / (CHUNK_FRAMES * 4));

bool ParseCount(const char* text, int64_t* value) {
  char* end = nullptr;
  errno = 0;
  long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < 1 || parsed > MAX_CHUNKS) return false;
  *value = parsed;
  return true;
}

// An order table has at most 256 entries; whether the song has this one is known once loaded.
bool ParseOrder(const char* text, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < 0 || parsed > 255) return false;
  *value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseSeconds(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  double parsed = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(parsed) || parsed <= 0.0) return false;
  double chunks = std::ceil(parsed * MIXING_RATE / CHUNK_FRAMES);
  if (chunks > static_cast<double>(MAX_CHUNKS)) return false;
  *value = parsed;
  return true;
}

bool ParseDouble(const char* text, double* value) {
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool ParseWhole(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Channels counted from 1, separated by commas.
bool ParseChannels(const std::string& text, uint32_t* channels) {
  size_t from = 0;
  *channels = 0;
  while (from <= text.size()) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    long channel;
    if (!ParseWhole(text.substr(from, comma - from).c_str(), 1, XM_MAX_CHANNELS, &channel)) return false;
    *channels |= 1u << (channel - 1);
    from = comma + 1;
  }
  return true;
}

// The options that shape the sound: -1 when `name` was one of them and its value is sound,
// 0 when it is none of them, else the exit code (usage shown).
int ParseHostOption(const std::string& name, const std::string& value, const char* rawValue, Options* options) {
  long whole;
  if (name == "--rate") {
    if (options->rate != 0) return Usage("--rate given twice");
    if (!ParseWhole(value.c_str(), XM_MIN_RATE, XM_MAX_RATE, &whole)) return Usage("--rate needs a rate from 8000 to 192000");
    options->rate = static_cast<int32_t>(whole);
  } else if (name == "--format") {
    if (value != "s16" && value != "f32") return Usage("--format needs s16 or f32");
    options->floatFormat = value == "f32";
  } else if (name == "--gain") {
    if (options->gainGiven) return Usage("--gain given twice");
    if (!ParseDouble(value.c_str(), &options->gainDb) || options->gainDb > 24.0) {
      return Usage("--gain needs decibels, at most 24");
    }
    options->gainGiven = true;
  } else if (name == "--mute") {
    if (!ParseChannels(value, &options->mutedChannels)) return Usage("--mute needs channels from 1 to 32, as 1,3");
  } else if (name == "--stems") {
    if (options->stems) return Usage("--stems given twice");
    if (value.empty()) return Usage("--stems needs a folder");
    options->stems = rawValue;
  } else if (name == "--seek") {
    if (options->seek >= 0) return Usage("--seek given twice");
    if (!ParseDouble(value.c_str(), &options->seek) || options->seek < 0 || options->seek > MAX_PLAY_THROUGH_SECONDS * 10) {
      return Usage("--seek needs seconds from 0");
    }
  } else if (name == "--repeat") {
    if (options->repeat >= 0) return Usage("--repeat given twice");
    if (!ParseWhole(value.c_str(), 0, 1000, &whole)) return Usage("--repeat needs a count from 0 to 1000");
    options->repeat = static_cast<int32_t>(whole);
  } else {
    return 0;
  }
  return -1;
}

// 0 when the options are sound, else the exit code to end with (usage shown).
int ParseOptions(int argc, char** argv, Options* options, bool* helpOnly) {
  std::vector<const char*> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
      positional.push_back(argv[i]);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      *helpOnly = true;
      return 0;
    }
    if (argument == "--classic") {
      options->classic = true;
      continue;
    }
    std::string name = argument;
    std::string value;
    size_t equals = argument.find('=');
    bool hasValue = equals != std::string::npos;
    if (hasValue) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    if (name != "--seconds" && name != "--chunks" && name != "--reports" && name != "--start" && name != "--rate" &&
        name != "--format" && name != "--gain" && name != "--mute" && name != "--stems" && name != "--seek" &&
        name != "--repeat") {
      return Usage(("unknown option " + name).c_str());
    }
    if (!hasValue) {
      if (i + 1 >= argc) return Usage((name + " needs a value").c_str());
      value = argv[++i];
    }
    if (name == "--reports") {
      if (options->reports) return Usage("--reports given twice");
      if (value.empty()) return Usage("--reports needs a file name");
      options->reports = hasValue ? argv[i] + equals + 1 : argv[i];
    } else if (int code = ParseHostOption(name, value, hasValue ? argv[i] + equals + 1 : argv[i], options)) {
      if (code < 0) continue;
      return code;
    } else if (name == "--start") {
      if (options->start >= 0) return Usage("--start given twice");
      if (!ParseOrder(value.c_str(), &options->start)) return Usage("--start needs an order entry from 0 to 255");
    } else if (name == "--chunks") {
      if (options->chunks >= 0 || options->seconds >= 0) return Usage("give one of --seconds and --chunks, once");
      if (!ParseCount(value.c_str(), &options->chunks)) {
        return Usage("--chunks needs a whole number from 1 to what a WAV file holds");
      }
    } else {
      if (options->chunks >= 0 || options->seconds >= 0) return Usage("give one of --seconds and --chunks, once");
      if (!ParseSeconds(value.c_str(), &options->seconds)) {
        return Usage("--seconds needs a number above 0, up to what a WAV file holds");
      }
    }
  }
  if (positional.size() != 2) return Usage(positional.size() < 2 ? "INPUT.xm and OUTPUT.wav are needed" : "too many arguments");
  options->input = positional[0];
  options->output = positional[1];
  return 0;
}

// A bar on standard error, drawn only when it is a terminal; with no total known ahead, the
// seconds of song rendered so far.
struct Progress {
  bool shown;
  int64_t total;  // frames; 0 when not known
  int64_t lastShown;
  int64_t rate;
};

void ShowProgress(Progress* progress, int64_t framesDone) {
  if (!progress->shown) return;
  if (progress->total <= 0) {
    const int64_t seconds = framesDone / progress->rate;
    if (seconds == progress->lastShown) return;
    progress->lastShown = seconds;
    std::fprintf(stderr, "\rxmrender %lld s of song", static_cast<long long>(seconds));
    std::fflush(stderr);
    return;
  }
  const int64_t percent = framesDone * 100 / progress->total;
  if (percent == progress->lastShown) return;
  progress->lastShown = percent;
  char bar[41];
  const int64_t filled = percent * 40 / 100;
  for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
  bar[40] = '\0';
  std::fprintf(stderr, "\rxmrender [%s] %3d%%", bar, static_cast<int>(percent));
  std::fflush(stderr);
}

void EndProgress(Progress* progress) {
  if (progress->shown && progress->lastShown >= 0) std::fputs("\r\033[K", stderr);
}

// Makes a folder with the default permissions; 0 or -1 with errno set.
int MakeFolder(const char* path) {
#if defined(_WIN32)
  return _mkdir(path);
#else
  return mkdir(path, 0777);
#endif
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "xmrender: %s\n", message.c_str());
  return EXIT_FAILED;
}

std::string Reason(int error) { return std::strerror(error); }

// Refuses a command that would write over its own input, or both outputs to one file.
int RefuseSamePaths(const Options& options) {
  const PathIdentity inputIdentity = IdentifyPath(options.input, STDIN_FILENO);
  const PathIdentity outputIdentity = IdentifyPath(options.output, STDOUT_FILENO);
  const std::string output = options.output;
  if (SameFile(inputIdentity, outputIdentity)) return Usage((output + " is the input: it would be overwritten").c_str());
  if (options.reports) {
    const PathIdentity reportsIdentity = IdentifyPath(options.reports, -1);
    const std::string reports = options.reports;
    if (SameFile(inputIdentity, reportsIdentity)) {
      return Usage((reports + " is the input: it would be overwritten").c_str());
    }
    if (SameFile(outputIdentity, reportsIdentity)) {
      return Usage(("the reports file " + reports + " is the output " + output).c_str());
    }
  }
  return 0;
}

// Loads the song as the input is read, and closes the input: nothing of the file is kept.
// Null after saying why on standard error.
XmModule* LoadInput(const char* path) {
  static FileStream input;
  if (!FileStreamOpen(&input, path)) {
    Fail(std::string("cannot read ") + path + ": " + Reason(errno));
    return nullptr;
  }
  const std::string name = std::strcmp(path, "-") == 0 ? "standard input" : path;
  XmLoadInfo info;
  XM_INIT_RECORD(info);
  XmModule* module = XmLoadModuleWith(FileStreamCallbacks(), &input, nullptr, &info);
  const int readError = input.error;
  FileStreamClose(&input);
  if (readError != 0) {
    XmFreeModule(module);
    Fail("cannot read " + name + ": " + Reason(readError));
    return nullptr;
  }
  if (!module) {
    Fail(LoadFailureText(name, info));
    return nullptr;
  }
  if (info.truncated) {
    std::fprintf(stderr, "xmrender: %s\n", TruncationText(name, info).c_str());
  }
  return module;
}

// The render's outputs, discarded together when anything fails.
struct Outputs {
  SafeOutput wav;
  SafeOutput reports;
  bool hasReports;
};

// Removes what was written so far; an empty message has been given already.
int FailOutputs(Outputs* outputs, XmModule* module, const std::string& message) {
  SafeOutputDiscard(&outputs->wav);
  if (outputs->hasReports) SafeOutputDiscard(&outputs->reports);
  XmFreeModule(module);
  return message.empty() ? EXIT_FAILED : Fail(message);
}

std::string CannotWrite(const SafeOutput& output, const char* path) {
  return std::string("cannot write ") + (output.standardOutput ? "standard output" : path) + ": " + Reason(output.error);
}

// The frames per chunk at a rate, as the player cuts them.
int64_t ChunkFramesAt(int64_t rate) { return (rate * 20 / 1000 + 3) / 4 * 4; }

// What one render writes: `totalFrames` frames (-1: not known ahead), or up to where the
// song stops by its repeat count, or one play-through; counted from `seekFrame`.
struct RenderPlan {
  int64_t totalFrames;
  bool untilStopped;
  int64_t playThroughLimit;
  int64_t seekFrame;
  int64_t chunkFrames;
  bool floatFormat;
};

// Chunks gathered into one write: large enough that writes cost little, small enough that the
// block (113 KB of 16-bit frames at 44,100 Hz) adds little to the peak memory.
constexpr int64_t CHUNKS_PER_WRITE = 32;

// Pulls the plan's frames a chunk's worth at a time into `wav` (after its header), a block of
// chunks per write, with a report line per pull; the frames written.
int64_t RenderFrames(XmPlayer* player, const RenderPlan& plan, SafeOutput* wav, SafeOutput* reports,
                     Progress* progress) {
  const int64_t frameBytes = plan.floatFormat ? 8 : 4;
  const size_t chunkBytes = static_cast<size_t>(plan.chunkFrames * frameBytes);
  std::vector<uint8_t> block(chunkBytes * CHUNKS_PER_WRITE);
  size_t blockBytes = 0;
  int64_t framesDone = 0;
  for (int64_t index = 0; wav->error == 0 && (!reports || reports->error == 0); ++index) {
    uint8_t* chunk = block.data() + blockBytes;
    const int32_t songFrames = XmPlayerRender(player, chunk, static_cast<int32_t>(plan.chunkFrames),
                                              plan.floatFormat ? XM_SAMPLE_F32 : XM_SAMPLE_S16);
    if (songFrames < 0) break;
    XmPositionReport report;
    XM_INIT_RECORD(report);
    XmPlayerGetPosition(player, &report);
    // Where the render ends: the frame count asked for, where the song stops by its repeat
    // count, or where it first starts over (known once the chunk holding that frame is
    // rendered), at most the play-through limit.
    int64_t endFrame = plan.totalFrames;
    if (endFrame < 0 && plan.untilStopped) {
      endFrame = songFrames < plan.chunkFrames ? framesDone + songFrames : plan.playThroughLimit;
    } else if (endFrame < 0) {
      const int64_t playThroughEnd = XmPlayerPlayThroughEnd(player);
      endFrame = playThroughEnd >= 0 && playThroughEnd < plan.playThroughLimit ? playThroughEnd : plan.playThroughLimit;
      endFrame = std::max<int64_t>(endFrame - plan.seekFrame, 0);
    }
    const int64_t frames = std::min(plan.chunkFrames, endFrame - framesDone);
    if (frames <= 0) break;
    // The last chunk is cut where the song starts over.
    blockBytes += static_cast<size_t>(frames * frameBytes);
    if (blockBytes == block.size()) {
      SafeOutputWrite(wav, block.data(), blockBytes);
      blockBytes = 0;
    }
    if (reports) {
      char line[64];
      const int length = std::snprintf(line, sizeof line, "%lld %u %u %d\n", static_cast<long long>(index),
                                       static_cast<unsigned>(report.order), static_cast<unsigned>(report.row),
                                       static_cast<int>(report.timeMs));
      SafeOutputWrite(reports, line, static_cast<size_t>(length));
    }
    framesDone += frames;
    if (progress) ShowProgress(progress, framesDone);
    if (framesDone == endFrame) break;
  }
  if (blockBytes > 0) SafeOutputWrite(wav, block.data(), blockBytes);
  return framesDone;
}

// One WAV file per channel of the song in the stems folder; an empty text, or why not.
std::string RenderStems(XmPlayer* player, XmModule* module, const RenderPlan& plan, const Options& options, int64_t rate,
                        uint8_t header[WAV_HEADER_BYTES]) {
  XmModuleInfo info;
  XM_INIT_RECORD(info);
  XmGetModuleInfo(module, &info);
  const std::string folder = options.stems;
  if (MakeFolder(options.stems) != 0 && errno != EEXIST) return "cannot make " + folder + ": " + Reason(errno);
  const int64_t frameBytes = plan.floatFormat ? 8 : 4;
  for (int32_t channel = 0; channel < info.channels; ++channel) {
    const std::string path = folder + "/" + std::to_string(channel + 1) + ".wav";
    SafeOutput stem{};
    if (!SafeOutputOpen(&stem, path.c_str(), false)) return CannotWrite(stem, path.c_str());
    for (int32_t c = 0; c < XM_MAX_CHANNELS; ++c) {
      XmPlayerSetChannelMuted(player, c, c != channel || (options.mutedChannels >> c & 1) != 0);
    }
    MakeWavHeaderOf(header, static_cast<uint32_t>(plan.totalFrames * frameBytes), static_cast<uint32_t>(rate),
                    plan.floatFormat);
    SafeOutputWrite(&stem, header, WAV_HEADER_BYTES);
    const bool sought = XmPlayerSeek(player, plan.seekFrame) == XM_OK;
    const int64_t frames = sought ? RenderFrames(player, plan, &stem, nullptr, nullptr) : -1;
    if (frames != plan.totalFrames || !SafeOutputClose(&stem) || !SafeOutputPublish(&stem)) {
      const std::string why = frames != plan.totalFrames ? "cannot render " + path : CannotWrite(stem, path.c_str());
      SafeOutputDiscard(&stem);
      return why;
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool helpOnly = false;
  if (int code = ParseOptions(argc, argv, &options, &helpOnly)) return code;
  if (helpOnly) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (int code = RefuseSamePaths(options)) return code;

  // Both outputs are made ready before anything is read or rendered: a path that cannot be
  // written fails at once, and leaves the other path as it was.
  Outputs outputs{};
  outputs.hasReports = options.reports != nullptr;
  if (!SafeOutputOpen(&outputs.wav, options.output, true)) {
    return FailOutputs(&outputs, nullptr, CannotWrite(outputs.wav, options.output));
  }
  if (outputs.hasReports && !SafeOutputOpen(&outputs.reports, options.reports, false)) {
    return FailOutputs(&outputs, nullptr, CannotWrite(outputs.reports, options.reports));
  }

  XmModule* module = LoadInput(options.input);
  if (!module) return FailOutputs(&outputs, nullptr, "");
  const int32_t startOrder = options.start >= 0 ? options.start : 0;
  XmModuleInfo info;
  XM_INIT_RECORD(info);
  XmGetModuleInfo(module, &info);
  if (startOrder >= info.orders) {
    return FailOutputs(&outputs, module,
                       "--start " + std::to_string(startOrder) + " is past the song's last order entry (" +
                           std::to_string(info.orders - 1) + ")");
  }

  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = XM_DEVICE_NONE;
  config.rate = options.rate;
  config.playback = options.classic ? XM_PLAYBACK_CLASSIC : XM_PLAYBACK_TRACKER;
  const int64_t rate = options.rate != 0 ? options.rate : MIXING_RATE;
  const int64_t chunkFrames = ChunkFramesAt(rate);
  const int64_t frameBytes = options.floatFormat ? 8 : 4;
  const int64_t seekFrame = options.seek > 0 ? std::llround(options.seek * static_cast<double>(rate)) : 0;
  const int64_t playThroughLimit = MAX_PLAY_THROUGH_SECONDS * rate * (options.repeat > 0 ? options.repeat + 1 : 1);
  int64_t totalFrames = -1;  // not known before the render: one play-through found on the way
  if (options.chunks > 0) {
    totalFrames = options.chunks * chunkFrames;
  } else if (options.seconds > 0) {
    totalFrames = static_cast<int64_t>(std::ceil(options.seconds * rate / chunkFrames)) * chunkFrames;
  } else if (outputs.wav.direct) {
    if (options.repeat >= 0) return FailOutputs(&outputs, module, "--repeat without --chunks or --seconds needs a file output");
    // A stream cannot seek back to its header: a first pass over the ticks alone finds the
    // length the header states.
    const int64_t end = XmMeasurePlayThroughFor(&config, module, startOrder, playThroughLimit);
    if (end < 0) return FailOutputs(&outputs, module, "cannot start rendering (out of memory?)");
    totalFrames = std::max<int64_t>(end - seekFrame, 0);
  }
  if (totalFrames >= 0 && static_cast<uint64_t>(totalFrames * frameBytes) > WAV_MAX_DATA_BYTES) {
    return FailOutputs(&outputs, module, "the render is larger than a WAV file holds");
  }

  // A header that states the length goes first to a stream; a file gets it last, when the
  // length is known.
  uint8_t header[WAV_HEADER_BYTES];
  MakeWavHeaderOf(header, static_cast<uint32_t>(std::max<int64_t>(totalFrames, 0) * frameBytes),
                  static_cast<uint32_t>(rate), options.floatFormat);
  SafeOutputWrite(&outputs.wav, header, sizeof(header));

  XmPlayer* player = nullptr;
  XmPlayerCreateWithConfig(&config, &player);
  if (player) {
    if (options.gainGiven) XmPlayerSetGain(player, static_cast<float>(options.gainDb), 0);
    for (int32_t c = 0; c < XM_MAX_CHANNELS; ++c) XmPlayerSetChannelMuted(player, c, (options.mutedChannels >> c & 1) != 0);
    if (options.repeat >= 0) XmPlayerSetRepeatCount(player, options.repeat);
  }
  if (!player || XmPlayerStartAt(player, module, startOrder) != XM_OK ||
      (seekFrame > 0 && XmPlayerSeek(player, seekFrame) != XM_OK)) {
    XmPlayerDestroy(player);
    return FailOutputs(&outputs, module, "cannot start rendering (out of memory?)");
  }
  Progress progress{isatty(STDERR_FILENO) == 1, std::max<int64_t>(totalFrames, 0), -1, rate};
  RenderPlan plan{totalFrames, options.repeat >= 0, playThroughLimit, seekFrame, chunkFrames, options.floatFormat};
  const int64_t framesDone = RenderFrames(player, plan, &outputs.wav, outputs.hasReports ? &outputs.reports : nullptr,
                                          &progress);
  EndProgress(&progress);

  if (!outputs.wav.direct) {
    MakeWavHeaderOf(header, static_cast<uint32_t>(framesDone * frameBytes), static_cast<uint32_t>(rate),
                    options.floatFormat);
    SafeOutputRewriteStart(&outputs.wav, header, sizeof(header));
  }
  if (options.stems && outputs.wav.error == 0 && outputs.reports.error == 0) {
    // Each stem is the same render with every other channel muted, from a seek back to its
    // beginning (which starts the song again as it stood).
    plan.totalFrames = framesDone;
    const std::string failure = RenderStems(player, module, plan, options, rate, header);
    if (!failure.empty()) {
      XmPlayerDestroy(player);
      return FailOutputs(&outputs, module, failure);
    }
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);

  if (!SafeOutputClose(&outputs.wav)) return FailOutputs(&outputs, nullptr, CannotWrite(outputs.wav, options.output));
  if (outputs.hasReports && !SafeOutputClose(&outputs.reports)) {
    return FailOutputs(&outputs, nullptr, CannotWrite(outputs.reports, options.reports));
  }
  // Everything is written: only now do the files take their places.
  if (outputs.hasReports && !SafeOutputPublish(&outputs.reports)) {
    return FailOutputs(&outputs, nullptr, CannotWrite(outputs.reports, options.reports));
  }
  if (!SafeOutputPublish(&outputs.wav)) return FailOutputs(&outputs, nullptr, CannotWrite(outputs.wav, options.output));
  return 0;
}
