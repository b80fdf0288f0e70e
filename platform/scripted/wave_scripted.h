// The scripted in-process wave device for tests: nothing is played; the test sets the
// position by hand, can make calls fail, and sees which calls were made, in what order.
#ifndef PLATFORM_SCRIPTED_WAVE_SCRIPTED_H
#define PLATFORM_SCRIPTED_WAVE_SCRIPTED_H

#include <cstdint>

#include "platform/wave_out.h"

namespace xm {

// The device's table; one device exists, so one player at a time can open it.
const WaveDevice* ScriptedWaveDevice();

enum ScriptedWaveCall : int {
  SCRIPTED_OPEN,
  SCRIPTED_PREPARE,
  SCRIPTED_WRITE,
  SCRIPTED_POSITION,
  SCRIPTED_RESET,
  SCRIPTED_UNPREPARE,
  SCRIPTED_CLOSE,
  SCRIPTED_CALL_KINDS
};

// Back to the first state: closed, position 0, no failure, no hook, counts and log cleared.
void ScriptedWaveClear();

// The position the device reports while its ring plays (0 otherwise). Any thread.
void ScriptedWaveSetPosition(uint32_t bytesPlayed);
// A non-zero code makes every later open fail with it.
void ScriptedWaveFailOpen(uint32_t errorCode);
// While true, position queries fail.
void ScriptedWaveFailPosition(bool fail);
// Called inside writeRing with the ring as it is handed to the device.
void ScriptedWaveSetWriteHook(void (*hook)(const void* ring, uint32_t bytes));

int ScriptedWaveCallCount(ScriptedWaveCall call);
// The calls other than the position query, in order; returns how many were logged (at
// most `capacity` are copied).
int ScriptedWaveLog(ScriptedWaveCall* calls, int capacity);

bool ScriptedWaveIsOpen();
bool ScriptedWaveIsPlaying();
const void* ScriptedWaveRing();
uint32_t ScriptedWaveRingBytes();

}  // namespace xm

#endif
