// The wave devices the player plays on. Each is a table of operations over one looped ring
// of 16-bit stereo frames, left sample first (XmWaveDevice in the public header says what
// every operation does and on which thread it runs).
#ifndef PLATFORM_WAVE_OUT_H
#define PLATFORM_WAVE_OUT_H

#include <cstdint>

#include "xmplayer/xmplayer.h"

namespace xm {

typedef XmWaveDevice WaveDevice;

// The platform's own device: ALSA's "default" on Linux, the WAVE_MAPPER of WINMM on Windows.
const WaveDevice* PlatformWaveDevice();

// A device that plays nothing and keeps real time: its position runs on by the monotonic
// clock from the moment the ring is written.
const WaveDevice* NullWaveDevice();

// The error numbers every device here returns, as WINMM numbers them.
enum : uint32_t {
  WAVE_ERROR_GENERAL = 1,
  WAVE_ERROR_NO_DEVICE = 2,
  WAVE_ERROR_ALLOCATED = 4,
  WAVE_ERROR_INVALID_HANDLE = 5,
  WAVE_ERROR_NO_MEMORY = 7,
  WAVE_ERROR_BAD_FORMAT = 32,
  WAVE_ERROR_STILL_PLAYING = 33,
};

}  // namespace xm

#endif
