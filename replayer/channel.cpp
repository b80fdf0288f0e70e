#include "replayer/channel.h"

#include "loader/song_lookup.h"

Channel channelTable[MAX_CHANNELS];

void ResetChannelTable(const Module*) {}
void ResetChannelForInstrument(Channel*, const Sample*) {}
InstrumentAndSample CurrentInstrumentAndSample(const Channel*, const Module*) {
  return {&emptyInstrument, &emptySample};
}
