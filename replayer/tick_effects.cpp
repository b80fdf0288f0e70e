#include "replayer/tick_effects.h"

void ProcessTickEffects(Module*) {}
