// Playback engine state: settings, derived sizes, buffers, device and the flags the
// main thread and the feeder thread share.
#ifndef OUTPUT_ENGINE_H
#define OUTPUT_ENGINE_H

#include <atomic>
#include <cstdint>

#include "platform/system.h"
#include "platform/wave_out.h"
#include "xm_records.h"

#pragma pack(push, 1)
struct PositionReport {
  uint8_t order;
  uint8_t row;
  int32_t timeMs;
};
#pragma pack(pop)

struct Engine {
  // Settings.
  int32_t mixingRate;
  int32_t bufferLengthMs;
  // Derived at every start.
  float invRate;
  int32_t chunkFrames;
  int32_t ringFrames;
  int32_t rampLength;
  float invRampLength;
  // Buffers.
  PositionReport* reports;
  int16_t* pcmBuffer;
  void* mixAllocation;
  float* mixBuffer;
  // Device and thread.
  WaveOut* waveDevice;
  ThreadHandle feederThread;
  // Shared run state.
  Module* currentModule;
  std::atomic<uint8_t> stopRequested;
  std::atomic<uint8_t> renderBusy;
  std::atomic<uint8_t> feederExited;
  std::atomic<int32_t> renderIndex;
  std::atomic<int32_t> playingIndex;
};

extern Engine engine;

uint32_t FeederThread(void* parameter);

#endif
