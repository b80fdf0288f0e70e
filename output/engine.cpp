// Playback engine: start, stop, the audible order and the feeder thread.
#include "output/engine.h"

#include <cstddef>

#include "loader/stream.h"
#include "mixer/voice.h"
#include "output/render_chunk.h"
#include "replayer/channel.h"
#include "replayer/sequencer.h"
#include "xm_player.h"

namespace xm {

Engine engine;

namespace {

constexpr uint32_t FEEDER_POLL_MS = 5;
constexpr uint32_t STOP_POLL_MS = 10;
constexpr uintptr_t MIX_BUFFER_ALIGNMENT = 16;

bool AllocateReports() {
  engine.reports =
      static_cast<PositionReport*>(HeapAllocZeroed(static_cast<size_t>(EngineChunkCount()) * sizeof(PositionReport)));
  return engine.reports != nullptr;
}

bool AllocatePcmBuffer() {
  engine.pcmBuffer = static_cast<int16_t*>(HeapAllocZeroed(static_cast<size_t>(engine.ringFrames) * 4));
  return engine.pcmBuffer != nullptr;
}

bool AllocateMixBuffer() {
  engine.mixAllocation = HeapAllocZeroed(static_cast<size_t>(engine.ringFrames) * 8 + 256);
  if (!engine.mixAllocation) return false;
  uintptr_t address = reinterpret_cast<uintptr_t>(engine.mixAllocation);
  address = (address + MIX_BUFFER_ALIGNMENT - 1) & ~(MIX_BUFFER_ALIGNMENT - 1);
  engine.mixBuffer = reinterpret_cast<float*>(address);
  return true;
}

void Prefill() {
  do {
    RenderChunk();
  } while (engine.renderIndex.load() != 0);
}

void StartFeederThread() {
  engine.stopRequested.store(0);
  // Marked as running before the thread exists, so that a stop coming before the thread's
  // first instruction still waits for it (and never leaves it running on freed buffers).
  engine.feederExited.store(0);
  engine.feederThread = ThreadStart(FeederThread, nullptr);
  if (!engine.feederThread) {
    engine.feederExited.store(1);
    return;  // the device repeats the prefilled ring until the stop
  }
  ThreadSetTimeCritical(engine.feederThread);
}

}  // namespace

void ComputeEngineSizes() {
  engine.invRate = 1.0f / static_cast<float>(engine.mixingRate);
  engine.chunkFrames = ChunkFramesFor(engine.mixingRate);
  engine.ringFrames = RingFramesFor(engine.mixingRate, engine.bufferLengthMs);
  engine.rampLength = RampLengthFor(engine.mixingRate);
  engine.invRampLength = 1.0f / static_cast<float>(static_cast<uint32_t>(engine.rampLength));
}

bool StartEngine(Module* module, bool openDevice) {
  if (!module) return false;
  StopEngine();
  if (!StreamCallbacksInstalled()) return false;

  ComputeEngineSizes();
  InitVoiceTable();
  ResetPlayState(module);
  ResetChannelTable(module);
  engine.currentModule = module;
  if (!AllocateReports()) {
    StopEngine();
    return false;
  }

  if (openDevice) {
    WaveOut* device = nullptr;
    if (WaveOutOpen(&device, engine.mixingRate) != 0) {
      // Half-started: reports and module stay until the next stop.
      return false;
    }
    engine.waveDevice = device;
  }

  if (!AllocatePcmBuffer()) {
    StopEngine();
    return false;
  }
  if (engine.waveDevice) {
    WaveOutPrepareRing(engine.waveDevice, engine.pcmBuffer, static_cast<uint32_t>(engine.ringFrames) * 4);
    engine.ringPrepared = true;
  }
  if (!AllocateMixBuffer()) {
    StopEngine();
    return false;
  }

  Prefill();

  if (engine.waveDevice) {
    WaveOutWriteRing(engine.waveDevice);
    StartFeederThread();
  }
  return true;
}

void StopEngine() {
  engine.stopRequested.store(1);
  while (engine.renderBusy.load() != 0) {
  }
  if (engine.feederThread) {
    while (engine.feederExited.load() == 0) SleepMs(STOP_POLL_MS);
    ThreadRelease(engine.feederThread);
    engine.feederThread = nullptr;
  }
  if (engine.mixAllocation) {
    HeapRelease(engine.mixAllocation);
    engine.mixAllocation = nullptr;
    engine.mixBuffer = nullptr;
  }
  if (engine.waveDevice) WaveOutReset(engine.waveDevice);
  if (engine.pcmBuffer) {
    if (engine.ringPrepared) WaveOutUnprepareRing(engine.waveDevice);
    engine.ringPrepared = false;
    HeapRelease(engine.pcmBuffer);
    engine.pcmBuffer = nullptr;
  }
  engine.currentModule = nullptr;
  if (engine.reports) {
    HeapRelease(engine.reports);
    engine.reports = nullptr;
  }
  if (engine.waveDevice) {
    WaveOutClose(engine.waveDevice);
    engine.waveDevice = nullptr;
  }
  engine.renderIndex.store(0);
  engine.playingIndex.store(0);
}

bool XmStartPlayback(Module* module) { return StartEngine(module, true); }

bool XmStopPlayback(Module* module) {
  if (!module) return false;
  StopEngine();
  return true;
}

int32_t XmGetPlayingOrder(const Module* module) {
  if (!module || !engine.reports) return 0;
  // The feeder moves playingIndex on before it renders that chunk again, so the entry
  // read here is not being rewritten unless playingIndex moved meanwhile: read again then.
  int32_t index = engine.playingIndex.load();
  for (;;) {
    uint8_t order = ReportOrder(&engine.reports[index]);
    int32_t again = engine.playingIndex.load();
    if (again == index) return order;
    index = again;
  }
}

// Runs on the time-critical thread: no allocation, no lock, no output, no file access.
uint32_t FeederThread(void*) {
  const int32_t chunkCount = EngineChunkCount();
  const uint32_t ringFrames = static_cast<uint32_t>(engine.ringFrames);
  const uint32_t chunkFrames = static_cast<uint32_t>(engine.chunkFrames);
  engine.feederExited.store(0);
  while (engine.stopRequested.load() == 0) {
    uint32_t bytesPlayed = 0;
    // A failed query skips the pass: nothing is rendered on a guess.
    if (WaveOutGetPosition(engine.waveDevice, &bytesPlayed) == 0) {
      uint32_t framesPlayed = bytesPlayed / 4;
      int32_t deviceChunk = static_cast<int32_t>((framesPlayed % ringFrames) / chunkFrames);
      while (engine.renderIndex.load() != deviceChunk) {
        engine.renderBusy.store(1);
        int32_t playing = engine.playingIndex.load() + 1;
        engine.playingIndex.store(playing == chunkCount ? 0 : playing);
        RenderChunk();
        engine.renderBusy.store(0);
      }
    }
    SleepMs(FEEDER_POLL_MS);
  }
  engine.feederExited.store(1);
  return 0;
}

}  // namespace xm
