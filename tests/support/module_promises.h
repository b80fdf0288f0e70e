// What every loaded song promises the replayer and the mixer (loader/README.md). The fuzz target
// and the loader tests check each module they load against it.
#ifndef TESTS_SUPPORT_MODULE_PROMISES_H
#define TESTS_SUPPORT_MODULE_PROMISES_H

#include "xm_records.h"

// Null when every promise holds, else a short text naming the first one broken. Reads the last
// cell of every pattern and the first and last spare value of every waveform, so a block smaller
// than promised shows under AddressSanitizer.
const char* BrokenModulePromise(const xm::Module* module);

#endif
