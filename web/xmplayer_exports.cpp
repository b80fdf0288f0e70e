// What xmplayer.mjs calls in the WebAssembly module: one song loaded into one player without
// a device, in shapes JavaScript passes easily (numbers, and pointers into the module's
// memory). Everything goes through the public interface; 64-bit values cross as doubles.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "xmplayer/xmplayer.h"

#define WEB_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

// One play-through is measured up to this long for the seek bar's length.
constexpr int64_t MEASURE_LIMIT_SECONDS = 60 * 60;

struct WebSong {
  XmModule* module;
  XmPlayer* player;
  int32_t rate;
  XmPlayback playback;
  double seconds;
  XmModuleInfo info;
  XmInstrumentInfo instrument;
  XmPatternCell cell;
};

}  // namespace

// Heap blocks for the song's bytes and the render buffers.
WEB_EXPORT void* WebAlloc(uint32_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
WEB_EXPORT void WebFree(void* block) { std::free(block); }

// Loads `size` bytes and starts them on a new player at `rate` (tracker or classic rules);
// with `measure`, first measures one play-through (WebSongSeconds). `result` receives the
// XmResult; null when nothing could be loaded or started.
WEB_EXPORT WebSong* WebSongOpen(const uint8_t* data, uint32_t size, int32_t rate, int32_t classic, int32_t measure,
                                int32_t* result) {
  if (rate == 0) rate = XM_OUTPUT_RATE;
  XmLoadInfo load;
  XM_INIT_RECORD(load);
  XmModule* module = XmLoadModuleFromMemory(data, size, nullptr, &load);
  if (!module) {
    *result = load.result;
    return nullptr;
  }
  auto* song = static_cast<WebSong*>(std::calloc(1, sizeof(WebSong)));
  if (!song) {
    XmFreeModule(module);
    *result = XM_ERROR_OUT_OF_MEMORY;
    return nullptr;
  }
  song->module = module;
  song->rate = rate;
  song->playback = classic ? XM_PLAYBACK_CLASSIC : XM_PLAYBACK_TRACKER;
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = XM_DEVICE_NONE;
  config.rate = rate;
  config.playback = song->playback;
  // Measured before the start: a module a player plays cannot be measured.
  const int64_t frames = measure ? XmMeasurePlayThroughFor(&config, module, 0, MEASURE_LIMIT_SECONDS * rate) : -1;
  song->seconds = frames < 0 ? -1.0 : static_cast<double>(frames) / rate;
  XmResult started = XmPlayerCreateWithConfig(&config, &song->player);
  if (started == XM_OK) started = XmPlayerStart(song->player, module);
  if (started != XM_OK) {
    XmPlayerDestroy(song->player);
    XmFreeModule(module);
    std::free(song);
    *result = started;
    return nullptr;
  }
  XM_INIT_RECORD(song->info);
  XmGetModuleInfo(module, &song->info);
  *result = load.result;
  return song;
}

WEB_EXPORT void WebSongClose(WebSong* song) {
  if (!song) return;
  XmPlayerDestroy(song->player);
  XmFreeModule(song->module);
  std::free(song);
}

WEB_EXPORT const char* WebResultText(int32_t result) { return XmResultText(static_cast<XmResult>(result)); }

// The song's description: its name, then numbers by index (0 channels, 1 patterns,
// 2 instruments, 3 orders, 4 restart order, 5 speed, 6 bpm, 7 linear frequencies).
WEB_EXPORT const char* WebSongName(const WebSong* song) { return song->info.name; }
WEB_EXPORT const char* WebSongTracker(const WebSong* song) { return song->info.trackerName; }
WEB_EXPORT int32_t WebSongNumber(const WebSong* song, int32_t which) {
  const XmModuleInfo& info = song->info;
  const int32_t numbers[] = {info.channels, info.patterns,     info.instruments, info.orders,
                             info.restartOrder, info.speed, info.bpm, info.linearFrequencies ? 1 : 0};
  return which >= 0 && which < static_cast<int32_t>(sizeof(numbers) / sizeof(numbers[0])) ? numbers[which] : -1;
}
WEB_EXPORT const char* WebInstrumentName(WebSong* song, int32_t instrument) {
  XM_INIT_RECORD(song->instrument);
  return XmGetInstrumentInfo(song->module, instrument, &song->instrument) ? song->instrument.name : "";
}
WEB_EXPORT int32_t WebOrderPattern(const WebSong* song, int32_t order) { return XmGetOrderPattern(song->module, order); }
WEB_EXPORT int32_t WebPatternRows(const WebSong* song, int32_t pattern) { return XmGetPatternRows(song->module, pattern); }

// The cell's five bytes (note, instrument, volume, effect, parameter), or null outside the pattern.
WEB_EXPORT const uint8_t* WebCell(WebSong* song, int32_t pattern, int32_t row, int32_t channel) {
  if (!XmGetPatternCell(song->module, pattern, row, channel, &song->cell)) return nullptr;
  return &song->cell.note;
}

// Seconds of the first play-through (measured at the load, without mixing; -1 when it was not
// or could not be measured).
WEB_EXPORT double WebSongSeconds(const WebSong* song) { return song->seconds; }

// Renders `frames` interleaved stereo frames (format 0: 16-bit, 1: float); the frames of song
// written, or -1 (WebLastResult says why).
WEB_EXPORT int32_t WebRender(WebSong* song, void* buffer, int32_t frames, int32_t format) {
  return XmPlayerRender(song->player, buffer, frames, static_cast<XmSampleFormat>(format));
}
WEB_EXPORT int32_t WebLastResult(const WebSong* song) { return XmPlayerLastResult(song->player); }

// Where the player is: `out` receives order, row, time in ms, play-throughs and whether it
// ended; the frame is the result (-1 when nothing plays).
WEB_EXPORT double WebPosition(const WebSong* song, int32_t* out) {
  XmPositionReport report;
  XM_INIT_RECORD(report);
  if (!XmPlayerGetPosition(song->player, &report)) return -1.0;
  out[0] = report.order;
  out[1] = report.row;
  out[2] = report.timeMs;
  out[3] = report.playThroughs;
  out[4] = report.ended ? 1 : 0;
  return static_cast<double>(report.frame);
}

WEB_EXPORT int32_t WebSeek(WebSong* song, double seconds) {
  if (!(seconds >= 0.0)) seconds = 0.0;
  return XmPlayerSeek(song->player, static_cast<int64_t>(std::llround(seconds * song->rate)));
}
WEB_EXPORT int32_t WebSetGain(WebSong* song, float decibels, int32_t rampMs) {
  return XmPlayerSetGain(song->player, decibels, rampMs);
}
WEB_EXPORT int32_t WebSetMuted(WebSong* song, int32_t channel, int32_t muted) {
  return XmPlayerSetChannelMuted(song->player, channel, muted != 0);
}
WEB_EXPORT int32_t WebSetRepeatCount(WebSong* song, int32_t count) { return XmPlayerSetRepeatCount(song->player, count); }
// Per channel a left and a right level, 0 to 1, of the chunk last rendered.
WEB_EXPORT int32_t WebChannelLevels(const WebSong* song, float* levels, int32_t channels) {
  return XmPlayerGetChannelLevels(song->player, levels, channels);
}
