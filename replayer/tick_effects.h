// Every tick of a row but the first.
#ifndef REPLAYER_TICK_EFFECTS_H
#define REPLAYER_TICK_EFFECTS_H

#include "xm_records.h"

namespace xm {

void ProcessTickEffects(Module* module);

}  // namespace xm

#endif
