#include "replayer/envelopes.h"

void StepEnvelope(Channel*, int32_t*, int32_t*, uint8_t, uint8_t, const EnvelopePoint*, uint8_t, uint8_t, uint8_t,
                  int32_t*, int32_t*, uint8_t*, int32_t*, uint8_t) {}
void ApplyAutoVibrato(Channel*, const Instrument*) {}
