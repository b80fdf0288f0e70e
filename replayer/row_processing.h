// The first tick of every row.
#ifndef REPLAYER_ROW_PROCESSING_H
#define REPLAYER_ROW_PROCESSING_H

#include "replayer/channel.h"

namespace xm {

// Reads the row's cells into the channels, carries out the first-tick actions and the
// position commands, and updates every channel's voice. Cell notes 97..254 name no note
// of the 96 and are read as an empty note column.
void ProcessRow(Module* module);
// The volume column's first-tick action.
void ApplyVolumeColumn(const Module* module, Channel* channel, uint8_t volume);

}  // namespace xm

#endif
