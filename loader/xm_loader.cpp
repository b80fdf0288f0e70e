#include "loader/xm_loader.h"

#include "platform/system.h"
#include "xm_player.h"

// Placeholder until the loader lands.
Module* XmLoadModule(void*, XmSampleDecoder) { return nullptr; }
bool XmFreeModule(Module* module) { return module != nullptr; }
bool ParseXm(Module*, StreamHandle*) { return false; }
