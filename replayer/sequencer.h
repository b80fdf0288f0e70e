// Song clock and sequencer.
#ifndef REPLAYER_SEQUENCER_H
#define REPLAYER_SEQUENCER_H

#include "xm_records.h"

void SetTempo(Module* module, int32_t bpm);
void ResetPlayState(Module* module);
void PlayerTick(Module* module);

#endif
