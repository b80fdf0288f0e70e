// xmrender: renders an XM file offline to a 16-bit stereo 44,100 Hz WAV file, chunk by
// chunk exactly as the wave device would receive them.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/xmrender/wav_header.h"
#include "xmplayer/xmplayer.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int64_t MAX_PLAY_THROUGH_SECONDS = 30 * 60;
constexpr int64_t MIXING_RATE = 44100;
constexpr int64_t CHUNK_FRAMES = 884;

const char USAGE[] =
    "usage: xmrender [--seconds S | --chunks N] [--reports FILE] INPUT.xm OUTPUT.wav\n"
    "  Renders INPUT.xm to a 16-bit stereo 44,100 Hz WAV file ('-' writes to standard output).\n"
    "  --chunks N      exactly N chunks of 884 frames from the song's start\n"
    "  --seconds S     the chunks that cover S seconds\n"
    "  (neither)       one play-through: up to where the song first steps past its last order\n"
    "                  entry or jumps to an order already played, at most 30 minutes\n"
    "  --reports FILE  one line per chunk: chunk order row timeMs\n";

struct Options {
  int64_t chunks = -1;     // --chunks
  double seconds = -1.0;   // --seconds
  const char* reports = nullptr;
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
    std::string name = argument;
    std::string value;
    size_t equals = argument.find('=');
    bool hasValue = equals != std::string::npos;
    if (hasValue) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    if (name != "--seconds" && name != "--chunks" && name != "--reports") {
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

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* problem) {
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    *problem = std::strerror(errno);
    return false;
  }
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) bytes->insert(bytes->end(), block, block + got);
  bool failed = std::ferror(file) != 0;
  int error = errno;
  std::fclose(file);
  if (failed) *problem = std::strerror(error);
  return !failed;
}


// A bar on standard error, drawn only when it is a terminal.
struct Progress {
  bool shown;
  int64_t total;
  int lastPercent;
};

void ShowProgress(Progress* progress, int64_t done) {
  if (!progress->shown || progress->total <= 0) return;
  int percent = static_cast<int>(done * 100 / progress->total);
  if (percent == progress->lastPercent) return;
  progress->lastPercent = percent;
  char bar[41];
  int filled = percent * 40 / 100;
  for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
  bar[40] = '\0';
  std::fprintf(stderr, "\rxmrender [%s] %3d%%", bar, percent);
  std::fflush(stderr);
}

void EndProgress(Progress* progress) {
  if (progress->shown && progress->lastPercent >= 0) std::fputs("\r\033[K", stderr);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "xmrender: %s\n", message.c_str());
  return EXIT_FAILED;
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

  std::vector<uint8_t> bytes;
  std::string problem;
  if (!ReadWholeFile(options.input, &bytes, &problem)) {
    return Fail(std::string("cannot read ") + options.input + ": " + problem);
  }
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  if (!module) return Fail(std::string(options.input) + " is not an XM file that can be loaded");

  const int64_t rate = MIXING_RATE;
  const int64_t chunkFrames = CHUNK_FRAMES;
  int64_t totalFrames;
  if (options.chunks > 0) {
    totalFrames = options.chunks * chunkFrames;
  } else if (options.seconds > 0) {
    totalFrames = static_cast<int64_t>(std::ceil(options.seconds * rate / chunkFrames)) * chunkFrames;
  } else {
    // A first pass over the ticks alone finds the length, so the header can state it even
    // on a pipe.
    totalFrames = XmMeasurePlayThrough(module, MAX_PLAY_THROUGH_SECONDS * rate);
    if (totalFrames < 0) {
      XmFreeModule(module);
      return Fail("cannot start rendering (out of memory?)");
    }
  }
  bool toStdout = std::strcmp(options.output, "-") == 0;
  FILE* wav = toStdout ? stdout : std::fopen(options.output, "wb");
  if (!wav) {
    int error = errno;
    XmFreeModule(module);
    return Fail(std::string("cannot write ") + options.output + ": " + std::strerror(error));
  }
  // Many chunks per write, not one default stdio buffer's worth (glibc ignores the size
  // unless it is given the buffer).
  static char wavBuffer[1 << 20];
  std::setvbuf(wav, wavBuffer, _IOFBF, sizeof(wavBuffer));
  FILE* reports = nullptr;
  if (options.reports) {
    reports = std::fopen(options.reports, "w");
    if (!reports) {
      int error = errno;
      if (!toStdout) std::fclose(wav);
      XmFreeModule(module);
      return Fail(std::string("cannot write ") + options.reports + ": " + std::strerror(error));
    }
  }

  uint8_t header[WAV_HEADER_BYTES];
  MakeWavHeader(header, static_cast<uint32_t>(totalFrames * 4), static_cast<uint32_t>(rate));
  bool written = std::fwrite(header, 1, sizeof(header), wav) == sizeof(header);

  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  if (!player || !XmPlayerStart(player, module)) {
    XmPlayerDestroy(player);
    XmFreeModule(module);
    return Fail("cannot start rendering (out of memory?)");
  }
  Progress progress{isatty(STDERR_FILENO) == 1, totalFrames, -1};
  std::vector<int16_t> chunk(static_cast<size_t>(chunkFrames) * 2);
  int64_t framesDone = 0;
  for (int64_t index = 0; written && framesDone < totalFrames; ++index) {
    XmPositionReport report{};
    XmPlayerRenderChunk(player, chunk.data(), &report);
    // The last chunk of a play-through is cut where the song starts over.
    int64_t frames = totalFrames - framesDone < chunkFrames ? totalFrames - framesDone : chunkFrames;
    written = std::fwrite(chunk.data(), 4, static_cast<size_t>(frames), wav) == static_cast<size_t>(frames);
    if (reports) {
      std::fprintf(reports, "%lld %u %u %d\n", static_cast<long long>(index), static_cast<unsigned>(report.order),
                   static_cast<unsigned>(report.row), static_cast<int>(report.timeMs));
    }
    framesDone += frames;
    ShowProgress(&progress, framesDone);
  }
  EndProgress(&progress);
  XmPlayerDestroy(player);
  XmFreeModule(module);

  if (std::fflush(wav) != 0) written = false;
  if (!toStdout && std::fclose(wav) != 0) written = false;
  if (!written) return Fail(std::string("cannot write ") + (toStdout ? "standard output" : options.output));
  if (reports && (std::ferror(reports) || std::fclose(reports) != 0)) {
    return Fail(std::string("cannot write ") + options.reports);
  }
  return 0;
}
