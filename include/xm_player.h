// Public interface of the XM player library.
//
// Definitions
//   sample   one signed 16-bit value of a waveform, or of the output
//   frame    one stereo output position: a left sample then a right sample
//   channel  one column of a pattern; the replayer keeps 32 channel slots
//   voice    the mixer's view of one sounding waveform; channel i plays through voice i or i + 32
//   tick     the replayer's unit of time, a whole number of output frames
//   row      one line of a pattern, lasting `speed` ticks
//   order    an index into the song's order table, naming the pattern that plays
//
// Threading: every operation here is called from one host thread. While a song
// plays, a feeder thread renders it; XmGetPlayingOrder is the only read of its work.
#ifndef XM_PLAYER_H
#define XM_PLAYER_H

#include <cstdint>

#include "xm_records.h"

namespace xm {

// Stream callbacks. Sources and handles are opaque values the player only passes on.
typedef void* (*XmStreamOpen)(void* source);  // returns 0 when the source cannot be opened
typedef void (*XmStreamClose)(void* userHandle);
typedef int32_t (*XmStreamRead)(uint8_t* destination, int32_t byteCount, void* userHandle);
typedef void (*XmStreamSeek)(void* userHandle, int32_t offset, int32_t whence);  // 0 start, 1 current, 2 end
typedef int32_t (*XmStreamTell)(void* userHandle);

// Installs the five callbacks; if any is null, all five are cleared.
void XmSetStreamCallbacks(XmStreamOpen open, XmStreamClose close, XmStreamRead read, XmStreamSeek seek,
                          XmStreamTell tell);

// Loads one XM file from `source` through the installed callbacks. `decoder` may be null.
// Returns null on failure; nothing stays allocated then.
Module* XmLoadModule(void* source, XmSampleDecoder decoder);

// Stops any playback, then releases the module and all it owns. False for a null module.
bool XmFreeModule(Module* module);

// Starts `module` from its beginning on the wave device. False for a null module, missing
// stream callbacks, or a device that cannot be opened.
bool XmStartPlayback(Module* module);

// Stops whatever plays and releases the engine's buffers and device. False only for null.
bool XmStopPlayback(Module* module);

// The order index (0..255) of the chunk the device is playing now; 0 when nothing plays.
int32_t XmGetPlayingOrder(const Module* module);

}  // namespace xm

#endif
