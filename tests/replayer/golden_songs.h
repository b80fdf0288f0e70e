// Two small songs that between them use every effect, every volume-column command,
// envelopes with sustain and loop, fadeout, the four auto-vibrato waveforms, forward and
// ping-pong loops and 8- and 16-bit samples: one with linear periods, one with Amiga
// periods. Their offline renders are the replayer's golden renders.
#ifndef TESTS_REPLAYER_GOLDEN_SONGS_H
#define TESTS_REPLAYER_GOLDEN_SONGS_H

#include "tools/xmwriter/xm_writer.h"


// Instrument numbers of the linear song.
enum : uint8_t { GL_LEAD = 1, GL_PAD = 2, GL_PLUCK = 3, GL_BASS = 4, GL_BELL = 5, GL_PERC = 6 };
// Instrument numbers of the Amiga song.
enum : uint8_t { GA_SAW = 1, GA_TRIANGLE = 2, GA_BELL = 3 };

XmwSong GoldenLinearSong();
XmwSong GoldenAmigaSong();

#endif
