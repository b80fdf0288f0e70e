#include "output/engine.h"

#include "xm_player.h"

Engine engine;

bool XmStartPlayback(Module*) { return false; }
bool XmStopPlayback(Module* module) { return module != nullptr; }
int32_t XmGetPlayingOrder(const Module*) { return 0; }
uint32_t FeederThread(void*) { return 0; }
