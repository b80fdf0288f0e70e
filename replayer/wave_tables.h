// The sine waveforms of vibrato, tremolo and auto-vibrato, computed once when the program
// starts (from Sine, so every value is the one computing it on each tick gives) instead of on
// every tick of every channel.
#ifndef REPLAYER_WAVE_TABLES_H
#define REPLAYER_WAVE_TABLES_H

#include <cstdint>

namespace xm {

// |sin| of the vibrato and tremolo cycle, 0..256, for any phase (both halves alike).
int32_t SineWaveAt(int8_t phase);

// 64 x sin of the auto-vibrato cycle, -64..64, for a position 0..255 (others computed).
int32_t AutoVibratoSineAt(int32_t pos);

}  // namespace xm

#endif
