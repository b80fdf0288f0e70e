// The song's 13 instruments, each synthesised from the parameters in instruments.cpp.
#ifndef TOOLS_SONGGEN_INSTRUMENTS_H
#define TOOLS_SONGGEN_INSTRUMENTS_H

#include <vector>

#include "tools/xmwriter/xm_writer.h"

// Instruments 1..13 of the song, in order: kick, snare, closed hat, open hat, clap,
// crash, tom, bass, lead, arp, pad, bell, sweep.
std::vector<XmwInstrument> BuildInstruments();

#endif
