// The wave-output device: one looped ring of 16-bit stereo frames (left sample first).
//
// Calls come from the engine's main thread, except WaveOutGetPosition, which the feeder
// thread makes while the ring plays. One device is open at a time.
#ifndef PLATFORM_WAVE_OUT_H
#define PLATFORM_WAVE_OUT_H

#include <cstdint>

namespace xm {

struct WaveOut;

// Opens the default device for 16-bit stereo PCM at `rate`. 0 on success, else an error
// code; `*device` is null after a failure.
uint32_t WaveOutOpen(WaveOut** device, int32_t rate);
// Prepares `ring` (`bytes` long, whole frames) to be played in an endless loop.
uint32_t WaveOutPrepareRing(WaveOut* device, void* ring, uint32_t bytes);
// Starts playing the prepared ring from its first byte.
uint32_t WaveOutWriteRing(WaveOut* device);
// Bytes played since the ring was started (the count wraps at 2^32). 0 on success.
uint32_t WaveOutGetPosition(WaveOut* device, uint32_t* bytesPlayed);
// Stops the loop at once and hands the ring back; the position goes back to 0.
uint32_t WaveOutReset(WaveOut* device);
uint32_t WaveOutUnprepareRing(WaveOut* device);
uint32_t WaveOutClose(WaveOut* device);

}  // namespace xm

#endif
