// What hosts ask of a player's sound: pulls of any size in 16-bit or float, gains and fades,
// mutes, seeks and the repeat count.
#include <cmath>

#include "loader/song_lookup.h"
#include "output/player.h"
#include "output/pull_render.h"
#include "output/render_chunk.h"
#include "xm_records.h"

namespace xm {

namespace {

// 24 dB is a factor of about 15.85; any higher request is refused.
constexpr float kMaxGainDb = 24.0f;
// Below this level the factor is exactly 0 instead of a tiny float; -infinity also lands here.
constexpr float kSilentBelowDb = -120.0f;
// At 44,100 Hz this is 2,646,000 frames, which fits the int32 ramp length.
constexpr int32_t kMaxRampMs = 60000;

// Each entry point both stores its outcome in lastResult and returns it.
XmResult Remember(Player* player, XmResult result) {
  player->lastResult = result;
  return result;
}

// A refused value leaves `factor` as the caller set it. As an example, -6 dB gives 10^(-0.3) ≈
// 0.501.
bool GainFromDecibels(float decibels, float* factor) {
  if (std::isnan(decibels) || decibels > kMaxGainDb) return false;
  *factor = decibels < kSilentBelowDb ? 0.0f : std::pow(10.0f, decibels / 20.0f);
  // 0 dB is exactly unity, whatever pow makes of it.
  if (decibels == 0.0f) *factor = 1.0f;
  return true;
}

// The state an offline start leaves: a module and a ring buffer, but no device.
bool OfflineRuns(const Player* player) {
  return player->engine.currentModule != nullptr && player->engine.pcmBuffer != nullptr && player->device == nullptr;
}

// Starts the song at the player's start entry, moved on without mixing by the chunks
// `startSkipChunks` asks for; XM_OK, or why not (stopped then).
XmResult StartMovedOn(Player* player, Module* module) {
  const bool started = StartEngine(player, module, true, player->startOrder);
  // Cleared whatever the result, so that a later start does not skip again.
  player->startSkipChunks = 0;
  if (started) return XM_OK;
  // A nonzero deviceError makes the failure a device failure; any other failure is taken as
  // allocation. The stop also ends a half-started engine.
  const XmResult why = player->deviceError != 0 ? XM_ERROR_DEVICE_OPEN : XM_ERROR_OUT_OF_MEMORY;
  StopEngine(player);
  return why;
}

// Starts the song again at its start entry on a device, moved on without mixing to the chunk
// that holds `frame`.
XmResult SeekOnDevice(Player* player, int64_t frame) {
  // Held before the stop so that the same module can be started again.
  Module* module = player->engine.currentModule;
  StopEngine(player);
  RestoreSongAtStart(&player->songAtStart, module);
  // The division rounds down to a whole chunk. With 884-frame chunks, frame 100,000 skips 113
  // chunks and the sound resumes at frame 99,892.
  player->startSkipChunks = frame / player->engine.chunkFrames;
  return StartMovedOn(player, module);
}

XmResult SeekTo(Player* player, int64_t frame) {
  // Not playing is reported before a bad frame is.
  if (!player->engine.currentModule || !player->engine.reports) return XM_ERROR_NOT_PLAYING;
  if (frame < 0) return XM_ERROR_INVALID_ARGUMENT;
  if (player->device) return SeekOnDevice(player, frame);
  if (!OfflineRuns(player)) return XM_ERROR_NOT_PLAYING;
  return SeekOffline(player, frame) ? XM_OK : XM_ERROR_OUT_OF_MEMORY;
}

}  // namespace

}  // namespace xm

// Returns the number of frames written, or -1. A null handle gives -1 without any result being
// stored. `frames` may be null only for zero frames.
int32_t XmPlayerRender(XmPlayer* handle, void* frames, int32_t frameCount, XmSampleFormat format) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return -1;
  if (frameCount < 0 || (!frames && frameCount > 0) || (format != XM_SAMPLE_S16 && format != XM_SAMPLE_F32)) {
    xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
    return -1;
  }
  if (player->device) {
    xm::Remember(player, XM_ERROR_NOT_SUPPORTED);
    return -1;
  }
  if (!xm::OfflineRuns(player)) {
    xm::Remember(player, XM_ERROR_NOT_PLAYING);
    return -1;
  }
  const int32_t written = xm::PullFrames(player, frames, frameCount, format);
  // A negative count from PullFrames is returned as it is and stored as not playing.
  xm::Remember(player, written < 0 ? XM_ERROR_NOT_PLAYING : XM_OK);
  return written;
}

XmResult XmPlayerSetGain(XmPlayer* handle, float decibels, int32_t rampMs) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  float factor = 1.0f;
  if (!xm::GainFromDecibels(decibels, &factor) || rampMs < 0 || rampMs > xm::kMaxRampMs) {
    return xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
  }
  xm::HostControls& controls = player->controls;
  // The sum is done in 64 bits because 60000 × 44100 = 2,646,000,000 would overflow int32 before
  // the division by 1000.
  const int64_t rampFrames = int64_t{rampMs} * player->replay.mixer.mixingRate / 1000;
  // These relaxed stores come before the release store of the serial, so a renderer that sees the
  // new serial also sees them.
  controls.gainTarget.store(factor, std::memory_order_relaxed);
  controls.gainRampFrames.store(static_cast<int32_t>(rampFrames), std::memory_order_relaxed);
  // Never 0, the serial a zero-filled record has taken.
  uint32_t serial = controls.gainSerial.load(std::memory_order_relaxed) + 1;
  if (serial == 0) serial = 1;
  controls.gainSerial.store(serial, std::memory_order_release);
  return xm::Remember(player, XM_OK);
}

XmResult XmPlayerSetChannelMuted(XmPlayer* handle, int32_t channel, bool muted) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  if (channel < 0 || channel >= XM_MAX_CHANNELS) return xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
  // fetch_or and fetch_and change only this channel's bit, so a concurrent change to another
  // channel is kept.
  const uint32_t bit = 1u << channel;
  if (muted) {
    player->controls.mutedChannels.fetch_or(bit, std::memory_order_relaxed);
  } else {
    player->controls.mutedChannels.fetch_and(~bit, std::memory_order_relaxed);
  }
  return xm::Remember(player, XM_OK);
}

XmResult XmPlayerSetChannelGain(XmPlayer* handle, int32_t channel, float decibels) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  float factor = 1.0f;
  if (channel < 0 || channel >= XM_MAX_CHANNELS || !xm::GainFromDecibels(decibels, &factor)) {
    return xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
  }
  xm::HostControls& controls = player->controls;
  // While no gain is set, the array's contents are ignored and may be 0, so all entries are set to
  // unity before this one is changed.
  if (!controls.channelGainsSet.load(std::memory_order_relaxed)) {
    for (auto& gain : controls.channelGains) gain.store(1.0f, std::memory_order_relaxed);
  }
  controls.channelGains[channel].store(factor, std::memory_order_relaxed);
  bool anyOther = false;
  for (const auto& gain : controls.channelGains) anyOther = anyOther || gain.load(std::memory_order_relaxed) != 1.0f;
  // All at 0 dB again: every frame as without channel gains.
  controls.channelGainsSet.store(anyOther ? 1 : 0, std::memory_order_relaxed);
  return xm::Remember(player, XM_OK);
}

XmResult XmPlayerSeek(XmPlayer* handle, int64_t frame) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  return xm::Remember(player, xm::SeekTo(player, frame));
}

XmResult XmPlayerSeekOrderRow(XmPlayer* handle, int32_t order, int32_t row) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  xm::Module* module = player->engine.currentModule;
  if (!module || !player->engine.reports) return xm::Remember(player, XM_ERROR_NOT_PLAYING);
  // An order outside the song gives no pattern; the bound of 0 then refuses every row.
  const xm::Pattern* pattern = order >= 0 && order < module->songLength ? xm::PatternOfOrder(module, order) : nullptr;
  if (row < 0 || row >= (pattern ? pattern->rows : 0)) return xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
  // The song's ticks alone find the frame: the player lets go of the module meanwhile.
  xm::StopEngine(player);
  xm::RestoreSongAtStart(&player->songAtStart, module);
  // The row is first measured from the current start entry. If it cannot be reached from there, it
  // is measured from its own entry, which then becomes the start entry with the song state saved
  // there.
  int64_t frame = xm::MeasureRowStart(player, module, player->startOrder, order, row);
  if (frame < 0) {
    frame = xm::MeasureRowStart(player, module, order, order, row);
    if (frame >= 0) {
      player->startOrder = order;
      xm::SaveSongAtStart(&player->songAtStart, module);
    }
    // Not even from its own entry (a jump before it): the song plays from its start again.
  }
  player->pullIndex = -1;
  player->pullSkip = 0;
  const bool found = frame >= 0;
  if (!found) frame = 0;
  // A device start skips whole chunks. An offline start begins at frame 0, and SeekOffline then
  // reaches the exact frame.
  player->startSkipChunks = player->device ? frame / player->engine.chunkFrames : 0;
  const XmResult started = xm::StartMovedOn(player, module);
  if (started != XM_OK) return xm::Remember(player, started);
  if (!player->device && !xm::SeekOffline(player, frame)) return xm::Remember(player, XM_ERROR_OUT_OF_MEMORY);
  // When the row was never found, the song plays from its start entry and the call still reports
  // an invalid argument.
  return xm::Remember(player, found ? XM_OK : XM_ERROR_INVALID_ARGUMENT);
}

XmResult XmPlayerSetRepeatCount(XmPlayer* handle, int32_t count) {
  xm::Player* player = xm::PlayerOf(handle);
  if (!player) return XM_ERROR_INVALID_ARGUMENT;
  if (count < -1) return xm::Remember(player, XM_ERROR_INVALID_ARGUMENT);
  // -1 maps to 0 (repeat for ever). Otherwise n repeats means n+1 play-throughs: 0 plays once, 2
  // plays three times.
  player->controls.playThroughsToPlay.store(count < 0 ? 0 : count + 1, std::memory_order_relaxed);
  return xm::Remember(player, XM_OK);
}
