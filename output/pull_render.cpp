/*
 * Serves an offline player's sound in any frame count and seeks it to any frame. PullFrames hands
 * out chunks from OfflineNextChunk piece by piece, keeping the chunk held in pullIndex and the
 * frames taken from it in pullTaken, and stops at the watch's stop frame. SeekOffline moves within
 * the chunk held, or restarts the song from its saved start and skips whole chunks, or only skips
 * forward; pullSkip then drops the leading frames of the next chunk.
 */
#include "output/pull_render.h"

#include <cstring>

#include "output/offline_render.h"
#include "output/player.h"
#include "output/render_chunk.h"

namespace xm {

namespace {

// Scales 16-bit full scale to 1.0.
constexpr float kFloatFullScale = 1.0f / 32768.0f;

// The frames of chunk `index` from `first` on. A pulled player renders each chunk on demand:
// the chunk handed out is the last one rendered, whose mix is still in the mix buffer.
void CopyFrames(const Player* player, int32_t index, int32_t first, int32_t count, void* out, int64_t written,
                XmSampleFormat format) {
  const Engine& engine = player->engine;
  const size_t samples = static_cast<size_t>(count) * 2;
  if (format == XM_SAMPLE_S16) {
    const size_t from = (static_cast<size_t>(PcmChunkFirstFrame(engine, index)) + first) * 2;
    std::memcpy(static_cast<int16_t*>(out) + written * 2, engine.pcmBuffer + from, samples * sizeof(int16_t));
    return;
  }
  float* destination = static_cast<float*>(out) + written * 2;
  // The float path reads the mix buffer, not the pcm ring, so it uses only `first`.
  const float* source = engine.mixBuffer + static_cast<size_t>(first) * 2;
  for (size_t i = 0; i < samples; ++i) destination[i] = source[i] * kFloatFullScale;
}

void Silence(void* out, int64_t written, int32_t count, XmSampleFormat format) {
  const size_t samples = static_cast<size_t>(count) * 2;
  if (format == XM_SAMPLE_S16) {
    std::memset(static_cast<int16_t*>(out) + written * 2, 0, samples * sizeof(int16_t));
  } else {
    std::memset(static_cast<float*>(out) + written * 2, 0, samples * sizeof(float));
  }
}

}  // namespace

int32_t PullFrames(Player* player, void* frames, int32_t frameCount, XmSampleFormat format) {
  const int32_t chunkFrames = player->engine.chunkFrames;
  int32_t written = 0;
  int32_t songFrames = 0;
  while (written < frameCount) {
    const int64_t stopFrame = player->watch.stopFrame.load();
    if (player->pullIndex < 0 || player->pullTaken >= chunkFrames) {
      // Past the stop nothing more is rendered.
      if (stopFrame >= 0 && player->framesRendered >= stopFrame && player->pullIndex >= 0) break;
      if (!OfflineNextChunk(player, nullptr, nullptr)) return -1;
      player->pullIndex = player->engine.playingIndex.load();
      // A seek's leading frames count as already taken from the fresh chunk.
      player->pullTaken = player->pullSkip;
      player->pullSkip = 0;
      continue;
    }
    const int32_t index = player->pullIndex;
    // The song frame of the next frame out: e.g. chunkFrames 884, chunk end 1,768, 100 taken gives
    // 984.
    const int64_t at = player->chunkEndFrames[index].load(std::memory_order_relaxed) - chunkFrames + player->pullTaken;
    if (stopFrame >= 0 && at >= stopFrame) break;
    int32_t count = chunkFrames - player->pullTaken;
    if (count > frameCount - written) count = frameCount - written;
    CopyFrames(player, index, player->pullTaken, count, frames, written, format);
    const int64_t songLeft = stopFrame >= 0 ? stopFrame - at : count;
    // Counts only frames before the stop: stop 1,000 at 984 with 884 copied adds 16.
    songFrames += songLeft <= 0 ? 0 : (songLeft < count ? static_cast<int32_t>(songLeft) : count);
    written += count;
    player->pullTaken += count;
  }
  // Whatever was not written is silence.
  if (written < frameCount) Silence(frames, written, frameCount - written, format);
  return songFrames;
}

bool SeekOffline(Player* player, int64_t frame) {
  const int32_t chunkFrames = player->engine.chunkFrames;
  // E.g. frame 2,000 with 884-frame chunks: chunk 2, 232 frames in.
  const int64_t chunk = frame / chunkFrames;
  const int32_t within = static_cast<int32_t>(frame % chunkFrames);
  // The chunk being handed out holds the frame: its frames are all still there.
  if (player->pullIndex >= 0) {
    const int64_t handedEnd = player->chunkEndFrames[player->pullIndex].load(std::memory_order_relaxed);
    // The chunk held covers exactly this chunk's frames when its end is (chunk + 1) * chunkFrames.
    if (handedEnd == (chunk + 1) * chunkFrames) {
      player->pullTaken = within;
      player->pullSkip = 0;
      return true;
    }
  }
  // A frame before what has been rendered: start again from the saved song state, since rendering
  // only goes forward.
  if (chunk * chunkFrames < player->framesRendered) {
    Module* module = player->engine.currentModule;
    StopEngine(player);
    RestoreSongAtStart(&player->songAtStart, module);
    if (!StartEngine(player, module, false, player->startOrder)) {
      StopEngine(player);
      return false;
    }
  }
  while (player->framesRendered < chunk * chunkFrames) SkipChunk(player);
  player->pullIndex = -1;
  // The next chunk handed out drops its first `within` frames.
  player->pullSkip = within;
  return true;
}

}  // namespace xm
