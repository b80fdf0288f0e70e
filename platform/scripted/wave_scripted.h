// The scripted in-process wave device for tests: nothing is played; the test sets the
// position by hand, can make calls fail, and sees which calls were made, in what order.
//
// The position the test sets is the time the device has played for. Paused, the device's
// position stands while the test moves its own on; resumed, it goes on from there: the time
// that passed while paused is left out of every later position.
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
  SCRIPTED_PAUSE,
  SCRIPTED_CALL_KINDS
};

// Back to the first state: closed, position 0, no failure, no hook, counts and log cleared.
void ScriptedWaveClear();

// The time, in bytes of sound, the device has played for since its ring was written; it
// reports this less what passed while paused (0 while no ring plays). One thread of the test.
void ScriptedWaveSetPosition(uint32_t bytesPlayed);
// A non-zero code makes every later pause and resume fail with it.
void ScriptedWaveFailPause(uint32_t errorCode);
// A non-zero code makes every later open fail with it.
void ScriptedWaveFailOpen(uint32_t errorCode);
// While true, position queries fail.
void ScriptedWaveFailPosition(bool fail);
// While true, unprepareRing answers WAVE_ERROR_STILL_PLAYING and keeps the ring, as a driver
// whose reset did not work (ScriptedWaveRing then still names it).
void ScriptedWaveHoldRing(bool hold);
// Called inside writeRing with the ring as it is handed to the device.
void ScriptedWaveSetWriteHook(void (*hook)(const void* ring, uint32_t bytes));

int ScriptedWaveCallCount(ScriptedWaveCall call);
// The calls other than the position query, in order; returns how many were logged (at
// most `capacity` are copied).
int ScriptedWaveLog(ScriptedWaveCall* calls, int capacity);

bool ScriptedWaveIsOpen();
bool ScriptedWaveIsPlaying();
bool ScriptedWaveIsPaused();
const void* ScriptedWaveRing();
uint32_t ScriptedWaveRingBytes();

}  // namespace xm

#endif
