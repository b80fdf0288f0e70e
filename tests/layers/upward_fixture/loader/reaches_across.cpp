// A loader file that reaches into the replayer: refused as well.
#include "loader/stream.h"
#include "replayer/sequencer.h"
