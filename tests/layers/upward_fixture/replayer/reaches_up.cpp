// A replayer file that reaches into the output layer: the layer check must refuse it.
#include "output/player.h"
#include "replayer/channel.h"
