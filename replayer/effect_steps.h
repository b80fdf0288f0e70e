#ifndef REPLAYER_EFFECT_STEPS_H
#define REPLAYER_EFFECT_STEPS_H

#include "replayer/channel.h"

void ApplyTonePortamento(Channel* channel);
void ApplyVibrato(Channel* channel);
void AdvanceVibratoPhase(Channel* channel);
void ApplyTremolo(Channel* channel);
void ApplyTremor(Channel* channel);

#endif
