// Effect steps shared by a row's first tick and its later ticks.
#ifndef REPLAYER_EFFECT_STEPS_H
#define REPLAYER_EFFECT_STEPS_H

#include "replayer/channel.h"

namespace xm {

void ApplyTonePortamento(Channel* channel);
// Sets periodDelta from the vibrato phase; the phase is left where it is.
void ApplyVibrato(Channel* channel);
void AdvanceVibratoPhase(Channel* channel);
// Sets volumeDelta from the tremolo phase, then advances the phase.
void ApplyTremolo(Channel* channel);
void ApplyTremor(Channel* channel);
// The volume column's panning slides, which have no limit on either side.
void SlidePanningFreely(Channel* channel, int32_t amount);

// Volume slides held within 0..64.
void RaiseVolume(Channel* channel, int32_t amount);
void LowerVolume(Channel* channel, int32_t amount);

// Waveform values 0..256 for a phase of -32..31 and a waveControl nibble.
int32_t VibratoWave(uint8_t control, int8_t phase);
int32_t TremoloWave(uint8_t control, int8_t phase);

}  // namespace xm

#endif
