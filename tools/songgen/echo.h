// Echo channels: a channel that repeats another a few rows later, quieter and panned
// apart. Worked out along the rows as they play, so an echo runs on across pattern
// ends; a pattern that plays in several places must receive the same echo everywhere.
#ifndef TOOLS_SONGGEN_ECHO_H
#define TOOLS_SONGGEN_ECHO_H

#include "tools/songgen/play_time.h"
#include "tools/songgen/score.h"
#include "tools/xmwriter/xm_writer.h"

// Fills the echo channels of `song`; false (with a message on stderr) on a conflict.
bool ApplyEchoes(XmwSong& song, const std::vector<ScoreEcho>& echoes, const PlayTrace& trace);

#endif
