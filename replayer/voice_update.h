#ifndef REPLAYER_VOICE_UPDATE_H
#define REPLAYER_VOICE_UPDATE_H

#include "replayer/channel.h"

namespace xm {

// Hands one channel's tick result to its voice, among the voices of the module's context.
void UpdateVoice(Channel* channel, Sample* sample, const Module* module);

}  // namespace xm

#endif
