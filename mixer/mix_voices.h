#ifndef MIXER_MIX_VOICES_H
#define MIXER_MIX_VOICES_H

#include <cstdint>

namespace xm {

// Adds `frames` stereo frames of all sounding voices into `buffer` (left, right floats).
void MixVoices(float* buffer, int32_t frames);

}  // namespace xm

#endif
