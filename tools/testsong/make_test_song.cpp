// Writes the short test song: 45 order entries of tiny patterns at a fast tempo with an
// audible note in every order, so that order 44 is heard within a few seconds.
//   make_test_song OUTPUT.xm [--broken | --silent-start]
// --broken writes a file whose magic text is wrong, which no load accepts.
// --silent-start puts a silent order entry of 256 rows (about 7.7 s) before the song: a jump
// to the next entry is heard as the first sound, and what follows is the song's own render
// from there (nothing sounded before to change a channel).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/xmwriter/xm_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_test_song OUTPUT.xm [--broken | --silent-start]\n");
    return 2;
  }
  XmwSong song;
  song.name = "test song";
  song.channels = 2;
  song.speed = 3;
  song.bpm = 250;
  const int patternCount = 5;
  for (int p = 0; p < patternCount; ++p) {
    XmwPattern pattern;
    pattern.rows = 4;
    XmwCellAt(pattern, song.channels, 0, 0) = {static_cast<uint8_t>(49 + 3 * p), 1, 0, 0, 0};
    XmwCellAt(pattern, song.channels, 2, 1) = {static_cast<uint8_t>(61 + 3 * p), 1, 0x30, 0, 0};
    song.patterns.push_back(pattern);
  }
  for (int order = 0; order < 45; ++order) song.orders.push_back(static_cast<uint8_t>(order % patternCount));
  const bool silentStart = argc > 2 && std::strcmp(argv[2], "--silent-start") == 0;
  if (silentStart) {
    XmwPattern silence;
    silence.rows = 256;
    song.patterns.push_back(silence);
    song.orders.insert(song.orders.begin(), static_cast<uint8_t>(patternCount));
    song.name = "silent start";
  }

  XmwInstrument instrument;
  instrument.name = "tone";
  XmwSample tone;
  tone.sixteenBit = true;
  const int period = 64;
  for (int i = 0; i < period * 4; ++i)
    tone.data.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * i / period))));
  tone.loop = XMW_LOOP_FORWARD;
  tone.loopStart = 0;
  tone.loopLength = static_cast<uint32_t>(tone.data.size());
  tone.relativeNote = 7;  // a 64-value cycle at 8363 Hz is a little low: lift it
  instrument.samples.push_back(tone);
  instrument.volumeEnvelope = {{0, 64}, {8, 40}, {24, 0}};
  instrument.volumeType = 1;
  song.instruments.push_back(instrument);

  std::vector<uint8_t> bytes = WriteXm(song);
  if (argc > 2 && std::strcmp(argv[2], "--broken") == 0) std::memcpy(bytes.data(), "Extended module: ", 17);
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "make_test_song: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
