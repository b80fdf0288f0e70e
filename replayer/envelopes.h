#ifndef REPLAYER_ENVELOPES_H
#define REPLAYER_ENVELOPES_H

#include "replayer/channel.h"

void StepEnvelope(Channel* channel, int32_t* point, int32_t* tick, uint8_t type, uint8_t pointCount,
                  const EnvelopePoint* points, uint8_t loopEnd, uint8_t loopStart, uint8_t sustain, int32_t* out,
                  int32_t* value16, uint8_t* done, int32_t* slope, uint8_t flag);
void ApplyAutoVibrato(Channel* channel, const Instrument* instrument);

#endif
