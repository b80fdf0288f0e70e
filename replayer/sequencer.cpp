#include "replayer/sequencer.h"

void SetTempo(Module* module, int32_t bpm) { module->bpm = bpm; }
void ResetPlayState(Module*) {}
void PlayerTick(Module*) {}
