// The song's music as text: tracks (columns of tracker cells), patterns that place
// tracks on channels, the order list and echo rules. The format is described at the
// top of bramblewickettor.score.
#ifndef TOOLS_SONGGEN_SCORE_H
#define TOOLS_SONGGEN_SCORE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

struct ScoreEcho {
  int channel = 0;        // the echo channel
  int source = 0;         // the channel it repeats
  int delayRows = 3;
  int volumePercent = 50;
  int panning = 128;      // -1: the panning of the sample the note plays
  int transpose = 0;      // semitones
};

struct ScoreSong {
  std::string name;
  int channels = 0;
  int speed = 6;
  int bpm = 125;
  int restart = 0;
  std::vector<XmwPattern> patterns;
  std::vector<uint8_t> orders;
  std::vector<ScoreEcho> echoes;
};

// Reads the score; on an error prints "file:line: message" to stderr and returns false.
bool ReadScore(const std::string& path, ScoreSong& song);

#endif
