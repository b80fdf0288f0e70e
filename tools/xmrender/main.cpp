// xmrender: renders an XM file offline to a 16-bit stereo 44,100 Hz WAV file, chunk by
// chunk exactly as the wave device would receive them.
#include <unistd.h>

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
    "usage: xmrender [--seconds S | --chunks N] [--start ORDER] [--reports FILE] [--classic] INPUT OUTPUT.wav\n"
    "  Renders INPUT (an XM or MOD file) to a 16-bit stereo 44,100 Hz WAV file ('-' reads standard input, or\n"
    "  writes standard output). The WAV and reports files replace what is at their paths only\n"
    "  once everything was written.\n"
    "  --chunks N      exactly N chunks of 884 frames from the song's start\n"
    "  --seconds S     the chunks that cover S seconds\n"
    "  (neither)       one play-through: up to where the song first steps past its last order\n"
    "                  entry or jumps to an order already played, at most 30 minutes\n"
    "  --start ORDER   start at entry ORDER of the order table (0, the song's start, by\n"
    "                  default), as a player started there does: the chunks, the play-through\n"
    "                  and the reports' times count from there\n"
    "  --reports FILE  one line per chunk: chunk order row timeMs\n"
    "  --classic       the classic playback (the player's reference rules) instead of the\n"
    "                  tracker playback, which plays the song as the format's tracker does\n";

struct Options {
  int64_t chunks = -1;     // --chunks
  double seconds = -1.0;   // --seconds
  int32_t start = -1;      // --start
  const char* reports = nullptr;
  bool classic = false;  // --classic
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
    if (name != "--seconds" && name != "--chunks" && name != "--reports" && name != "--start") {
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
};

void ShowProgress(Progress* progress, int64_t framesDone) {
  if (!progress->shown) return;
  if (progress->total <= 0) {
    const int64_t seconds = framesDone / MIXING_RATE;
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
  // Many chunks per write, not one default stdio buffer's worth (glibc ignores the size
  // unless it is given the buffer).
  static char wavBuffer[1 << 20];
  std::setvbuf(outputs.wav.file, wavBuffer, _IOFBF, sizeof(wavBuffer));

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

  const int64_t rate = MIXING_RATE;
  const int64_t chunkFrames = CHUNK_FRAMES;
  const int64_t playThroughLimit = MAX_PLAY_THROUGH_SECONDS * rate;
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = XM_DEVICE_NONE;
  config.playback = options.classic ? XM_PLAYBACK_CLASSIC : XM_PLAYBACK_TRACKER;
  int64_t totalFrames = -1;  // not known before the render: one play-through found on the way
  if (options.chunks > 0) {
    totalFrames = options.chunks * chunkFrames;
  } else if (options.seconds > 0) {
    totalFrames = static_cast<int64_t>(std::ceil(options.seconds * rate / chunkFrames)) * chunkFrames;
  } else if (outputs.wav.direct) {
    // A stream cannot seek back to its header: a first pass over the ticks alone finds the
    // length the header states.
    totalFrames = XmMeasurePlayThroughFor(&config, module, startOrder, playThroughLimit);
    if (totalFrames < 0) return FailOutputs(&outputs, module, "cannot start rendering (out of memory?)");
  }

  // A header that states the length goes first to a stream; a file gets it last, when the
  // length is known.
  uint8_t header[WAV_HEADER_BYTES];
  MakeWavHeader(header, static_cast<uint32_t>(std::max<int64_t>(totalFrames, 0) * 4), static_cast<uint32_t>(rate));
  SafeOutputWrite(&outputs.wav, header, sizeof(header));

  XmPlayer* player = nullptr;
  XmPlayerCreateWithConfig(&config, &player);
  if (!player || (XmPlayerStartAt(player, module, startOrder) != XM_OK)) {
    XmPlayerDestroy(player);
    return FailOutputs(&outputs, module, "cannot start rendering (out of memory?)");
  }
  Progress progress{isatty(STDERR_FILENO) == 1, std::max<int64_t>(totalFrames, 0), -1};
  std::vector<int16_t> chunk(static_cast<size_t>(chunkFrames) * 2);
  int64_t framesDone = 0;
  for (int64_t index = 0; outputs.wav.error == 0 && outputs.reports.error == 0; ++index) {
    XmPositionReport report;
    XM_INIT_RECORD(report);
    XmPlayerRenderChunk(player, chunk.data(), XmPlayerChunkFrames(nullptr), &report);
    // Where the render ends: the frame count asked for, or where the song first starts over
    // (known once the chunk holding that frame is rendered), at most the play-through limit.
    int64_t endFrame = totalFrames;
    if (endFrame < 0) {
      const int64_t playThroughEnd = XmPlayerPlayThroughEnd(player);
      endFrame = playThroughEnd >= 0 && playThroughEnd < playThroughLimit ? playThroughEnd : playThroughLimit;
    }
    const int64_t frames = std::min(chunkFrames, endFrame - framesDone);
    if (frames <= 0) break;
    // The last chunk is cut where the song starts over.
    SafeOutputWrite(&outputs.wav, chunk.data(), static_cast<size_t>(frames) * 4);
    if (outputs.hasReports) {
      char line[64];
      const int length = std::snprintf(line, sizeof line, "%lld %u %u %d\n", static_cast<long long>(index),
                                       static_cast<unsigned>(report.order), static_cast<unsigned>(report.row),
                                       static_cast<int>(report.timeMs));
      SafeOutputWrite(&outputs.reports, line, static_cast<size_t>(length));
    }
    framesDone += frames;
    ShowProgress(&progress, framesDone);
    if (framesDone == endFrame) break;
  }
  EndProgress(&progress);
  XmPlayerDestroy(player);
  XmFreeModule(module);

  if (!outputs.wav.direct) {
    MakeWavHeader(header, static_cast<uint32_t>(framesDone * 4), static_cast<uint32_t>(rate));
    SafeOutputRewriteStart(&outputs.wav, header, sizeof(header));
  }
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
