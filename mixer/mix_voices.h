#ifndef MIXER_MIX_VOICES_H
#define MIXER_MIX_VOICES_H

#include <cstdint>

#include "mixer/mixer_settings.h"
#include "mixer/voice.h"

namespace xm {

// Adds `frames` stereo frames of all sounding voices of `voiceTable` (MIXED_VOICES of them)
// into `buffer` (left, right floats), with the ramps of `settings`.
void MixVoices(Voice* voiceTable, const MixerSettings* settings, float* buffer, int32_t frames);

// MixVoices without a buffer: every voice moves on, takes its loop boundaries and steps its
// ramps exactly as MixVoices with the same calls would leave it, adding nothing anywhere.
void MoveVoicesOn(Voice* voiceTable, const MixerSettings* settings, int32_t frames);

}  // namespace xm

#endif
