/*
 * UpdateVoice here ignores its channel, sample and module and changes no voice.
 */
#include "mixer/voice_update.h"

void UpdateVoice(Channel*, Sample*, const Module*) {}
