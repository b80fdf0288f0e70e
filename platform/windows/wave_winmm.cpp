// The wave device over WINMM: one WAVEHDR holds the whole ring and loops it endlessly.
// The feeder thread reads the position while the main thread owns every other call.
//
// The position keeps time whatever the driver does: while the device's byte count moves on it
// is the position; when the count fails to come or stands still for STALL_NS (a sound server
// frozen or gone, a device unplugged), the position runs on by the monotonic clock from the
// last count that moved, and a count that moves again carries on from where the clock got.
// (The ring then plays out of step with the song until the next start: the time is kept, the
// sound may not be.)
//
// Paused (waveOutPause), the count stands and so does the position: the clock does not run it
// on, and a count that stood still for the pause is no sign of a stall; waveOutRestart plays
// on from the next frame, and the time paused is left out of the clock's share.
//
// The calls that can wait on a sound server (open, pause, restart, reset, unprepare, close)
// run on a thread of their own while the owner waits for them a bounded time. An open that
// does not answer in time fails; its thread closes what it opens late and frees the block. A
// stop finds the device hung when its count has stood still for STALL_NS (not paused, nor
// just resumed) or a call of the stop, or a pause or restart, does not answer: it is then never called again nor freed (a waiting thread may still use it), and
// the ring, which the driver may still read, is kept: unprepareRing answers
// WAVERR_STILLPLAYING and the player leaves the ring's memory alone.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>

#include "platform/system.h"
#include "platform/wave_out.h"

namespace xm {

struct WinmmDevice {
  HWAVEOUT handle;
  WAVEHDR header;
  uint32_t rate;
  WAVEFORMATEX format;
  int call;          // the call the call thread makes
  MMRESULT result;   // and its result
  std::atomic<int> openState;
  bool hung;         // a call never came back: the device is left alone
  std::atomic<bool> querying;       // one position query at a time: another one waits for none
  std::atomic<uint64_t> shownBytes;  // the position reported: it never goes backwards
  // The position query's own (under `querying`), from writeRing on.
  bool counted;          // the device has answered with a count
  uint32_t lastCount;    // its last answer, in bytes
  uint64_t countBytes;   // its answers added up past the 2^32 wrap, plus the clock's share
  uint64_t movedNs;      // when the position last came from a count that moved
  uint64_t movedBytes;   // and what it was then
  std::atomic<bool> paused;
  std::atomic<uint64_t> resumedNs;  // a resume the position query has not yet taken in (0: none)
};

namespace {

constexpr uint64_t STALL_NS = 1000000000;
constexpr DWORD OPEN_WAIT_MS = 1500;  // a first open under Wine takes about 200 ms
constexpr DWORD CALL_WAIT_MS = 100;

enum : int { CALL_OPEN, CALL_RESET, CALL_UNPREPARE, CALL_CLOSE, CALL_PAUSE, CALL_RESTART };
enum : int { OPEN_PENDING, OPEN_ANSWERED, OPEN_ABANDONED };
constexpr uint64_t NS_PER_SECOND = 1000000000;
constexpr uint32_t BYTES_PER_FRAME = 4;

WinmmDevice* Of(void* device) { return static_cast<WinmmDevice*>(device); }

DWORD WINAPI MakeCall(LPVOID argument) {
  auto* device = static_cast<WinmmDevice*>(argument);
  switch (device->call) {
    case CALL_OPEN: {
      HWAVEOUT handle = nullptr;
      const MMRESULT result = waveOutOpen(&handle, WAVE_MAPPER, &device->format, 0, 0, CALLBACK_NULL);
      device->handle = handle;
      device->result = result;
      int pending = OPEN_PENDING;
      if (!device->openState.compare_exchange_strong(pending, OPEN_ANSWERED)) {
        // The owner went on without this open: what it opened late is closed here.
        if (result == MMSYSERR_NOERROR) waveOutClose(handle);
        HeapRelease(device);
      }
      break;
    }
    case CALL_RESET:
      device->result = waveOutReset(device->handle);
      break;
    case CALL_UNPREPARE:
      device->result = waveOutUnprepareHeader(device->handle, &device->header, sizeof(WAVEHDR));
      break;
    case CALL_CLOSE:
      device->result = waveOutClose(device->handle);
      break;
    case CALL_PAUSE:
      device->result = waveOutPause(device->handle);
      break;
    case CALL_RESTART:
      device->result = waveOutRestart(device->handle);
      break;
  }
  return 0;
}

// Makes `call` on a thread of its own and waits for it `milliseconds` at most; false when it
// did not come back in time. Without a thread the call is made here.
bool CallBounded(WinmmDevice* device, int call, DWORD milliseconds) {
  device->call = call;
  HANDLE thread = CreateThread(nullptr, 0, MakeCall, device, 0, nullptr);
  if (!thread) {
    MakeCall(device);
    return true;
  }
  const bool answered = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
  CloseHandle(thread);
  return answered;
}

uint32_t WinmmOpen(void*, int32_t rate, void** device) {
  *device = nullptr;
  auto* opened = static_cast<WinmmDevice*>(HeapAllocZeroed(sizeof(WinmmDevice)));
  if (!opened) return MMSYSERR_NOMEM;
  WAVEFORMATEX& format = opened->format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
  opened->rate = static_cast<uint32_t>(rate);
  CallBounded(opened, CALL_OPEN, OPEN_WAIT_MS);
  int pending = OPEN_PENDING;
  if (opened->openState.compare_exchange_strong(pending, OPEN_ABANDONED)) return MMSYSERR_ERROR;  // its thread frees it
  if (opened->result != MMSYSERR_NOERROR) {
    const MMRESULT result = opened->result;
    HeapRelease(opened);
    return result;
  }
  *device = opened;
  return 0;
}

uint32_t WinmmPrepareRing(void* handle, void* ring, uint32_t bytes) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  WAVEHDR& header = device->header;
  header = WAVEHDR{};
  header.lpData = static_cast<LPSTR>(ring);
  header.dwBufferLength = bytes;
  header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  header.dwLoops = 0xFFFFFFFFu;
  return waveOutPrepareHeader(device->handle, &header, sizeof(WAVEHDR));
}

// The position starts again at 0 from now; the feeder is not running.
void ClearPosition(WinmmDevice* device) {
  device->counted = false;
  device->countBytes = 0;
  device->movedNs = MonotonicNs();
  device->movedBytes = 0;
  device->shownBytes.store(0);
  device->paused.store(false);
  device->resumedNs.store(0);
}

uint32_t WinmmWriteRing(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  ClearPosition(device);
  return waveOutWrite(device->handle, &device->header, sizeof(WAVEHDR));
}

// The device's byte count, false when it cannot tell.
bool QueryCount(WinmmDevice* device, uint32_t* bytes) {
  MMTIME time{};
  time.wType = TIME_BYTES;
  if (waveOutGetPosition(device->handle, &time, sizeof(MMTIME)) != MMSYSERR_NOERROR) return false;
  // A driver may answer in another unit than the one asked for.
  switch (time.wType) {
    case TIME_BYTES:
      *bytes = time.u.cb;
      return true;
    case TIME_SAMPLES:
      *bytes = time.u.sample * BYTES_PER_FRAME;
      return true;
    default:
      return false;
  }
}

uint32_t WinmmGetPosition(void* handle, uint32_t* bytesPlayed) {
  WinmmDevice* device = Of(handle);
  *bytesPlayed = 0;
  if (!device) return MMSYSERR_INVALHANDLE;
  if (device->paused.load() || device->querying.exchange(true)) {
    *bytesPlayed = static_cast<uint32_t>(device->shownBytes.load());
    return 0;
  }
  const uint64_t now = MonotonicNs();
  const uint64_t shown = device->shownBytes.load();
  // After a pause the clock's share counts from the resume, on from the position.
  const uint64_t resumed = device->resumedNs.exchange(0);
  if (resumed != 0) {
    device->movedNs = resumed;
    device->movedBytes = shown;
  }
  uint64_t position = shown;
  uint32_t count = 0;
  if (QueryCount(device, &count) && (!device->counted || count != device->lastCount)) {
    const uint32_t step = device->counted ? count - device->lastCount : count;
    // A count that went backwards (a driver that started over) carries on from the position.
    if (step < 0x80000000u) device->countBytes += step;
    device->counted = true;
    device->lastCount = count;
    if (device->countBytes < shown) device->countBytes = shown;
    position = device->countBytes;
    device->movedNs = now;
    device->movedBytes = position;
  } else if (now - device->movedNs > STALL_NS) {
    const uint64_t elapsed = now - device->movedNs;
    const uint64_t frames = elapsed / NS_PER_SECOND * device->rate + elapsed % NS_PER_SECOND * device->rate / NS_PER_SECOND;
    position = device->movedBytes + frames * BYTES_PER_FRAME;
    device->countBytes = position;  // a count that moves again carries on from here
  }
  if (position > shown) device->shownBytes.store(position);
  device->querying.store(false);
  *bytesPlayed = static_cast<uint32_t>(position > shown ? position : shown);  // wraps at 2^32
  return 0;
}

// A call that can wait on the server, unless an earlier one hung; false when this one hangs.
bool StopCall(WinmmDevice* device, int call) {
  if (!device->hung && !CallBounded(device, call, CALL_WAIT_MS)) device->hung = true;
  return !device->hung;
}

uint32_t WinmmReset(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  // A count that has stood still for STALL_NS: the server behind the driver is gone or hangs,
  // and so would the calls. None is made (a thread left inside the driver can crash the
  // process's end under Wine).
  // (A count stands still in a pause too, and until the query has taken in a resume.)
  if (!device->paused.load() && device->resumedNs.load() == 0 && MonotonicNs() - device->movedNs > STALL_NS) {
    device->hung = true;
  }
  const bool answered = StopCall(device, CALL_RESET);
  ClearPosition(device);
  return answered ? device->result : MMSYSERR_ERROR;
}

uint32_t WinmmPause(void* handle, int32_t paused) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!StopCall(device, paused ? CALL_PAUSE : CALL_RESTART)) return MMSYSERR_ERROR;
  if (device->result == MMSYSERR_NOERROR) {
    if (!paused) device->resumedNs.store(MonotonicNs());
    device->paused.store(paused != 0);
  }
  return device->result;
}

uint32_t WinmmUnprepareRing(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!StopCall(device, CALL_UNPREPARE)) return WAVERR_STILLPLAYING;  // the driver may still read the ring
  // The ring is handed back whatever the result (a driver that still plays it says so).
  device->header.dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
  device->header.lpData = nullptr;
  return device->result;
}

uint32_t WinmmClose(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!StopCall(device, CALL_CLOSE)) return MMSYSERR_ERROR;  // left to the hung call's thread
  // The handle is given up even when the close fails: the engine never uses it again.
  const MMRESULT result = device->result;
  HeapRelease(device);
  return result;
}

uint32_t WinmmErrorText(void*, uint32_t error, char* text, uint32_t capacity) {
  return waveOutGetErrorTextA(error, text, capacity);
}

const WaveDevice winmmWaveDevice = {nullptr,    WinmmOpen,          WinmmPrepareRing, WinmmWriteRing, WinmmGetPosition,
                                    WinmmReset, WinmmUnprepareRing, WinmmClose,       WinmmErrorText, WinmmPause, nullptr};

}  // namespace

const WaveDevice* PlatformWaveDevice() { return &winmmWaveDevice; }

}  // namespace xm
