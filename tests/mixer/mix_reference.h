// The mixing rules written out one frame at a time, as plainly as they read; the fast mixer
// must give the same bits.
#ifndef TESTS_MIXER_MIX_REFERENCE_H
#define TESTS_MIXER_MIX_REFERENCE_H

#include <cstdint>

// Same contract as MixVoices: adds `frames` frames of every sounding voice of voiceTable.
void MixVoicesReference(float* buffer, int32_t frames);

#endif
