#ifndef REPLAYER_ROW_PROCESSING_H
#define REPLAYER_ROW_PROCESSING_H

#include "replayer/channel.h"

void ProcessRow(Module* module);
void ApplyVolumeColumn(Channel* channel, uint8_t volume);

#endif
