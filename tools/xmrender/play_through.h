// Where one play-through of a song ends: the frame at which the song first steps past its
// last order entry (on to the restart position) or enters an order it has already played.
//
// The watch stands in for the module's tick handler and calls it on; it counts the frames
// of every tick (as the renderer does: a tick lasts samplesPerTick frames, at least one)
// and looks, before each row's first tick, at the order the sequencer is about to take.
#ifndef TOOLS_XMRENDER_PLAY_THROUGH_H
#define TOOLS_XMRENDER_PLAY_THROUGH_H

#include <cstdint>

#include "xm_records.h"

using namespace xm;

// Installs the watch on `module` (one module at a time) with all counts at the start.
void WatchPlayThrough(Module* module);

// Frames from the song's start to the end of its first play-through; -1 while not seen.
int64_t PlayThroughEndFrame();

// Frames of all ticks begun so far.
int64_t WatchedFrames();

// Runs the module's ticks without mixing anything until the play-through ends or
// `limitFrames` frames of ticks have begun; returns the end frame, or limitFrames.
// The sequencer never depends on the mixer, so the end falls where a render finds it.
int64_t RunTicksToPlayThroughEnd(Module* module, int64_t limitFrames);

#endif
