#include "platform/wave_out.h"

// Placeholder until the WINMM device lands: no device can be opened.
uint32_t WaveOutOpen(WaveOut** device, int32_t) {
  *device = nullptr;
  return 2;
}
uint32_t WaveOutPrepareRing(WaveOut*, void*, uint32_t) { return 0; }
uint32_t WaveOutWriteRing(WaveOut*) { return 0; }
uint32_t WaveOutGetPosition(WaveOut*, uint32_t* bytesPlayed) {
  *bytesPlayed = 0;
  return 0;
}
uint32_t WaveOutReset(WaveOut*) { return 0; }
uint32_t WaveOutUnprepareRing(WaveOut*) { return 0; }
uint32_t WaveOutClose(WaveOut*) { return 0; }
