#include "output/render_chunk.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mixer/mix_voices.h"
#include "output/player.h"
#include "xm_rounding.h"

namespace xm {

namespace {

// Song time of one segment: n x invRate x 1000 with invRate in single precision and the
// products in double precision, to the nearest millisecond, ties to even.
int32_t SegmentMs(int32_t frames, float invRate) {
  return RoundToInt32(static_cast<double>(frames) * static_cast<double>(invRate) * 1000.0);
}

// The song's ticks and the voices through `frames` frames from where the module stands: mixed
// into `mix`, or with a null `mix` only moved on, through the same calls.
void RunFrames(Player* player, float* mix, int32_t frames) {
  Module* module = player->engine.currentModule;
  const float invRate = player->engine.invRate;
  int32_t framesDone = 0;
  int32_t tickFramesLeft = module->tickSamplesLeft;
  while (framesDone < frames) {
    if (tickFramesLeft <= 0) {
      WatchTickStart(&player->watch, module);
      if (module->tickHandler) module->tickHandler(module);
      // A tick shorter than one frame (a song whose default BPM is below 1) would never
      // finish the chunk: it lasts one frame instead.
      tickFramesLeft = module->samplesPerTick >= 1 ? module->samplesPerTick : 1;
      WatchTickFrames(&player->watch, tickFramesLeft);
    }
    int32_t segment = tickFramesLeft;
    if (segment > frames - framesDone) segment = frames - framesDone;
    if (mix) {
      MixVoices(player->replay.voices, &player->replay.mixer, mix, segment);
      mix += static_cast<ptrdiff_t>(segment) * 2;
    } else {
      MoveVoicesOn(player->replay.voices, &player->replay.mixer, segment);
    }
    framesDone += segment;
    tickFramesLeft -= segment;
    module->elapsedMs += SegmentMs(segment, invRate);
  }
  module->tickSamplesLeft = tickFramesLeft;
}

// The repeat count asked for; playing for ever again takes back a stop.
void TakeRepeatCount(Player* player) {
  PlayThroughWatch* watch = &player->watch;
  watch->stopAfter = player->controls.playThroughsToPlay.load(std::memory_order_relaxed);
  if (watch->stopAfter == 0 && watch->stopFrame.load(std::memory_order_relaxed) != -1) watch->stopFrame.store(-1);
}

// The frames of a chunk from `first` on lie past the song's stop: silence.
void SilenceFrom(float* region, int32_t first, int32_t chunkFrames) {
  if (first < 0) first = 0;
  if (first < chunkFrames) {
    std::memset(region + static_cast<ptrdiff_t>(first) * 2, 0, static_cast<size_t>(chunkFrames - first) * 2 * sizeof(float));
  }
}

}  // namespace

void RenderChunk(Player* player) {
  Engine& engine = player->engine;
  Module* module = engine.currentModule;
  const int32_t chunkFrames = engine.chunkFrames;
  const int32_t chunkCount = EngineChunkCount(engine);
  const int32_t index = engine.renderIndex.load();
  float* region = engine.mixBuffer;
  std::memset(region, 0, static_cast<size_t>(chunkFrames) * 2 * sizeof(float));

  HostControls* controls = &player->controls;
  const InterfaceSteps* steps = player->interfaceSteps;
  if (steps) steps->takeControls(controls, &player->replay.mixer);
  TakeRepeatCount(player);
  const int64_t chunkStart = player->framesRendered;
  const bool stoppedBefore = player->watch.stopFrame.load() >= 0 && player->watch.stopFrame.load() <= chunkStart;
  if (!stoppedBefore) {
    RunFrames(player, region, chunkFrames);
    if (steps) steps->applyGain(controls, region, chunkFrames);
    const int64_t stopFrame = player->watch.stopFrame.load();
    if (stopFrame >= 0) SilenceFrom(region, static_cast<int32_t>(stopFrame - chunkStart), chunkFrames);
  }

  PositionReport* report = &engine.reports[index];
  StoreReportRow(report, static_cast<uint8_t>(module->row));
  StoreReportTimeMs(report, module->elapsedMs);
  StoreReportOrder(report, static_cast<uint8_t>(module->order));
  if (steps) steps->storeLevels(player, index);
  player->framesRendered += chunkFrames;
  player->chunkEndFrames[index].store(player->framesRendered, std::memory_order_relaxed);
  player->chunkPlayThroughs[index].store(player->watch.playThroughs, std::memory_order_relaxed);

  ConvertToPcm16(engine.pcmBuffer + static_cast<ptrdiff_t>(PcmChunkFirstFrame(engine, index)) * 2, region, chunkFrames);

  engine.renderIndex.store(index + 1 == chunkCount ? 0 : index + 1);
}

void SkipChunk(Player* player) {
  if (player->interfaceSteps) player->interfaceSteps->takeControls(&player->controls, &player->replay.mixer);
  TakeRepeatCount(player);
  RunFrames(player, nullptr, player->engine.chunkFrames);
  player->framesRendered += player->engine.chunkFrames;
}

void ConvertToPcm16(int16_t* destination, const float* source, int32_t frames) {
  if (frames <= 0 || !destination || !source) return;
  const int32_t samples = frames * 2;
  int32_t i = 0;
#if defined(__SSE2__)
  // Eight values at a time, the same steps: max and min take their second operand for a
  // NaN (so NaN goes low, as below), and the conversion rounds in the default rounding mode,
  // to nearest with ties to even.
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  for (; i + 8 <= samples; i += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i), low), high);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i + 4), low), high);
    const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), packed);
  }
#endif
  for (; i < samples; ++i) {
    float value = source[i];
    // Clamping first changes no result (32,767.5 and -32,768.5 round into the clamp
    // anyway) and keeps the value in the range RoundHalfEvenSmall handles; NaN goes low.
    value = value > -32768.0f ? value : -32768.0f;
    value = value < 32767.0f ? value : 32767.0f;
    destination[i] = static_cast<int16_t>(RoundHalfEvenSmall(value));
  }
}

}  // namespace xm
