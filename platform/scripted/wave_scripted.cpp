// A wave device that plays nothing. WaveOutGetPosition is called on the feeder thread while
// a test moves the position, so everything it touches is atomic.
#include "platform/scripted/wave_scripted.h"

#include <atomic>

#include "platform/wave_out.h"

namespace xm {

// The one device instance. Only playing is atomic because the position query reads it on the
// feeder thread; ring and ringBytes are set by prepare and cleared by unprepare or
// ScriptedWaveClear.
struct ScriptedDevice {
  bool open;
  void* ring;
  uint32_t ringBytes;
  std::atomic<bool> playing;
};

namespace {

constexpr int LOG_CAPACITY = 256;
constexpr uint32_t ERROR_NOT_OPEN = 5;  // the number WINMM uses for an invalid handle
constexpr uint32_t ERROR_ALREADY_OPEN = 4;

ScriptedDevice scriptedDevice;
// The position set by the test. The position query and pause both read it.
std::atomic<uint32_t> positionBytes{0};
std::atomic<uint32_t> openError{0};
std::atomic<bool> positionFails{false};
std::atomic<uint32_t> pauseError{0};
// The pause in one word, so that a query reads it whole: the low half holds the bytes of the
// test's position that passed while paused, the high half the test's position at the pause,
// plus 1 (0: not paused). A query reads the test's position before this word: a position set
// after a pause or resume is then never read with the word from before it.
std::atomic<uint64_t> pauseState{0};
constexpr uint64_t LOW_HALF = 0xFFFFFFFFu;
bool ringHeld = false;
// Counts are atomic because position queries are recorded from the feeder thread. Those queries
// never reach the plain callLog below.
std::atomic<int> callCounts[SCRIPTED_CALL_KINDS];
ScriptedWaveCall callLog[LOG_CAPACITY];
int callLogLength = 0;
void (*writeHook)(const void* ring, uint32_t bytes) = nullptr;

// Every call is counted, but position queries are left out of the log. callLogLength keeps
// counting past LOG_CAPACITY, so ScriptedWaveLog can report an overflow while storing only the
// first 256 calls.
void Record(ScriptedWaveCall call) {
  callCounts[call].fetch_add(1);
  if (call == SCRIPTED_POSITION) return;
  if (callLogLength < LOG_CAPACITY) callLog[callLogLength] = call;
  ++callLogLength;
}

// A handle is valid only if it is the single device and that device is open.
bool IsOurs(ScriptedDevice* device) { return device == &scriptedDevice && scriptedDevice.open; }

}  // namespace

void ScriptedWaveClear() {
  scriptedDevice.open = false;
  scriptedDevice.ring = nullptr;
  scriptedDevice.ringBytes = 0;
  scriptedDevice.playing.store(false);
  positionBytes.store(0);
  openError.store(0);
  positionFails.store(false);
  pauseError.store(0);
  pauseState.store(0);
  ringHeld = false;
  for (auto& count : callCounts) count.store(0);
  callLogLength = 0;
  writeHook = nullptr;
}

void ScriptedWaveSetPosition(uint32_t bytesPlayed) { positionBytes.store(bytesPlayed); }
void ScriptedWaveFailOpen(uint32_t errorCode) { openError.store(errorCode); }
void ScriptedWaveFailPosition(bool fail) { positionFails.store(fail); }
void ScriptedWaveFailPause(uint32_t errorCode) { pauseError.store(errorCode); }
void ScriptedWaveHoldRing(bool hold) { ringHeld = hold; }
void ScriptedWaveSetWriteHook(void (*hook)(const void*, uint32_t)) { writeHook = hook; }

int ScriptedWaveCallCount(ScriptedWaveCall call) { return callCounts[call].load(); }

// Copies the smaller of the stored count and capacity, but returns the full logged count, which
// may exceed both.
int ScriptedWaveLog(ScriptedWaveCall* calls, int capacity) {
  int stored = callLogLength < LOG_CAPACITY ? callLogLength : LOG_CAPACITY;
  for (int i = 0; i < stored && i < capacity; ++i) calls[i] = callLog[i];
  return callLogLength;
}

bool ScriptedWaveIsOpen() { return scriptedDevice.open; }
bool ScriptedWaveIsPlaying() { return scriptedDevice.playing.load(); }
// The high half is pausedAt plus 1, so a pause taken at position 0 still reads as paused.
bool ScriptedWaveIsPaused() { return (pauseState.load() >> 32) != 0; }
const void* ScriptedWaveRing() { return scriptedDevice.ring; }
uint32_t ScriptedWaveRingBytes() { return scriptedDevice.ringBytes; }

namespace {

ScriptedDevice* Of(void* device) { return static_cast<ScriptedDevice*>(device); }

// The handle is nulled before any check, so a failed open leaves none. An injected error wins over
// the already-open error.
uint32_t ScriptedOpen(void*, int32_t, void** device) {
  Record(SCRIPTED_OPEN);
  *device = nullptr;
  if (uint32_t error = openError.load()) return error;
  if (scriptedDevice.open) return ERROR_ALREADY_OPEN;
  scriptedDevice.open = true;
  *device = &scriptedDevice;
  return 0;
}

uint32_t ScriptedPrepareRing(void* handle, void* ring, uint32_t bytes) {
  ScriptedDevice* device = Of(handle);
  Record(SCRIPTED_PREPARE);
  if (!IsOurs(device)) return ERROR_NOT_OPEN;
  device->ring = ring;
  device->ringBytes = bytes;
  return 0;
}

uint32_t ScriptedWriteRing(void* handle) {
  ScriptedDevice* device = Of(handle);
  Record(SCRIPTED_WRITE);
  if (!IsOurs(device) || !device->ring) return ERROR_NOT_OPEN;
  if (writeHook) writeHook(device->ring, device->ringBytes);
  // Each write starts unpaused, with no time subtracted for pauses.
  pauseState.store(0);
  device->playing.store(true);
  return 0;
}

uint32_t ScriptedGetPosition(void* handle, uint32_t* bytesPlayed) {
  ScriptedDevice* device = Of(handle);
  Record(SCRIPTED_POSITION);
  *bytesPlayed = 0;
  // Only identity is checked, not open. After a close, playing is false, so the query succeeds
  // with 0.
  if (device != &scriptedDevice) return ERROR_NOT_OPEN;
  if (positionFails.load()) return 1;
  const uint32_t testPosition = positionBytes.load();
  const uint64_t pause = pauseState.load();
  const uint32_t passedPaused = static_cast<uint32_t>(pause & LOW_HALF);
  const uint32_t pausedAt = static_cast<uint32_t>(pause >> 32);
  // Worked example: the test sets 1000 and pauses, so the word becomes high 1001, low 0. The test
  // then moves to 1500, and the query gives 1001-1-0 = 1000. A resume then stores low 500; at 2000
  // the query gives 2000-500 = 1500.
  if (device->playing.load()) *bytesPlayed = (pausedAt != 0 ? pausedAt - 1 : testPosition) - passedPaused;
  return 0;
}

uint32_t ScriptedPause(void* handle, int32_t paused) {
  ScriptedDevice* device = Of(handle);
  Record(SCRIPTED_PAUSE);
  // Pause and resume need a playing ring. Pausing while already paused, or resuming while running,
  // succeeds and changes nothing.
  if (!IsOurs(device) || !device->playing.load()) return ERROR_NOT_OPEN;
  if (uint32_t error = pauseError.load()) return error;
  const uint64_t pause = pauseState.load();
  const uint32_t passedPaused = static_cast<uint32_t>(pause & LOW_HALF);
  const uint32_t pausedAt = static_cast<uint32_t>(pause >> 32);
  const uint32_t now = positionBytes.load();
  if (paused && pausedAt == 0) pauseState.store(static_cast<uint64_t>(now + 1) << 32 | passedPaused);
  // Adds the bytes that passed during this pause to the earlier total and clears the high half.
  if (!paused && pausedAt != 0) pauseState.store(passedPaused + (now - (pausedAt - 1)));
  return 0;
}

uint32_t ScriptedReset(void* handle) {
  ScriptedDevice* device = Of(handle);
  Record(SCRIPTED_RESET);
  if (!IsOurs(device)) return ERROR_NOT_OPEN;
  // Reset zeroes the position and the pause state, so the next write starts from 0. The ring stays
  // prepared.
  device->playing.store(false);
  positionBytes.store(0);
  pauseState.store(0);
  return 0;
}

uint32_t ScriptedUnprepareRing(void* handle) {
  ScriptedDevice* device = Of(handle);
  Record(SCRIPTED_UNPREPARE);
  if (!IsOurs(device)) return ERROR_NOT_OPEN;
  if (ringHeld) return WAVE_ERROR_STILL_PLAYING;
  device->ring = nullptr;
  device->ringBytes = 0;
  return 0;
}

uint32_t ScriptedClose(void* handle) {
  ScriptedDevice* device = Of(handle);
  Record(SCRIPTED_CLOSE);
  if (!IsOurs(device)) return ERROR_NOT_OPEN;
  // Close leaves the ring fields as they are; only unprepare or ScriptedWaveClear clears them.
  device->open = false;
  device->playing.store(false);
  return 0;
}

const WaveDevice scriptedWaveDevice = {nullptr,       ScriptedOpen,          ScriptedPrepareRing, ScriptedWriteRing,
                                       ScriptedGetPosition, ScriptedReset, ScriptedUnprepareRing, ScriptedClose,
                                       nullptr, ScriptedPause, nullptr};

}  // namespace

// The device state is file-wide and shared by every caller of this table, so tests call
// ScriptedWaveClear between uses.
const WaveDevice* ScriptedWaveDevice() { return &scriptedWaveDevice; }

}  // namespace xm
