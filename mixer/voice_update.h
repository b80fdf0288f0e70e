#ifndef MIXER_VOICE_UPDATE_H
#define MIXER_VOICE_UPDATE_H

#include "replayer/channel.h"

// Hands one channel's tick result to its voice.
void UpdateVoice(Channel* channel, Sample* sample, const Module* module);

#endif
