#include "replayer/effect_steps.h"

void ApplyTonePortamento(Channel*) {}
void ApplyVibrato(Channel*) {}
void AdvanceVibratoPhase(Channel*) {}
void ApplyTremolo(Channel*) {}
void ApplyTremor(Channel*) {}
