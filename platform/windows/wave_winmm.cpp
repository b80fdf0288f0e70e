// The wave device over WINMM: one WAVEHDR holds the whole ring and loops it endlessly.
// The feeder thread reads the position while the main thread owns every other call.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "platform/system.h"
#include "platform/wave_out.h"

namespace xm {

struct WinmmDevice {
  HWAVEOUT handle;
  WAVEHDR header;
};

namespace {

WinmmDevice* Of(void* device) { return static_cast<WinmmDevice*>(device); }

uint32_t WinmmOpen(void*, int32_t rate, void** device) {
  *device = nullptr;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
  format.nBlockAlign = 4;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
  HWAVEOUT handle = nullptr;
  MMRESULT result = waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR) return result;
  auto* opened = static_cast<WinmmDevice*>(HeapAllocZeroed(sizeof(WinmmDevice)));
  if (!opened) {
    waveOutClose(handle);
    return MMSYSERR_NOMEM;
  }
  opened->handle = handle;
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

uint32_t WinmmWriteRing(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  return waveOutWrite(device->handle, &device->header, sizeof(WAVEHDR));
}

uint32_t WinmmGetPosition(void* handle, uint32_t* bytesPlayed) {
  WinmmDevice* device = Of(handle);
  *bytesPlayed = 0;
  if (!device) return MMSYSERR_INVALHANDLE;
  MMTIME time{};
  time.wType = TIME_BYTES;
  MMRESULT result = waveOutGetPosition(device->handle, &time, sizeof(MMTIME));
  if (result != MMSYSERR_NOERROR) return result;
  // A driver may answer in another unit than the one asked for.
  switch (time.wType) {
    case TIME_BYTES:
      *bytesPlayed = time.u.cb;
      return 0;
    case TIME_SAMPLES:
      *bytesPlayed = time.u.sample * 4;
      return 0;
    default:
      return MMSYSERR_ERROR;
  }
}

uint32_t WinmmReset(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  return waveOutReset(device->handle);
}

uint32_t WinmmUnprepareRing(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  MMRESULT result = waveOutUnprepareHeader(device->handle, &device->header, sizeof(WAVEHDR));
  // The ring is handed back whatever the result.
  device->header.dwFlags &= ~static_cast<DWORD>(WHDR_PREPARED);
  device->header.lpData = nullptr;
  return result;
}

uint32_t WinmmClose(void* handle) {
  WinmmDevice* device = Of(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  MMRESULT result = waveOutClose(device->handle);
  // The handle is given up even when the close fails: the engine never uses it again.
  HeapRelease(device);
  return result;
}

const WaveDevice winmmWaveDevice = {nullptr,    WinmmOpen,          WinmmPrepareRing, WinmmWriteRing, WinmmGetPosition,
                                    WinmmReset, WinmmUnprepareRing, WinmmClose};

}  // namespace

const WaveDevice* PlatformWaveDevice() { return &winmmWaveDevice; }

}  // namespace xm
