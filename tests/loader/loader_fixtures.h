// Small XM songs for the loader tests, each showing a few behaviours; the fuzz seed generator
// writes the same songs out as its starting corpus.
#ifndef TESTS_LOADER_LOADER_FIXTURES_H
#define TESTS_LOADER_LOADER_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xmwriter/xm_writer.h"


// Two channels, one pattern of 4 rows, no instruments.
XmwSong MinimalSong();

// An 8-bit sample of the given final values, without a loop.
XmwSample Sample8(std::vector<int16_t> values);
// A 16-bit sample of the given final values, without a loop.
XmwSample Sample16(std::vector<int16_t> values);
// An instrument that plays `samples[0]` on every note.
XmwInstrument InstrumentOf(std::vector<XmwSample> samples);

// A song with a bit of everything: packed cells, an envelope, 8- and 16-bit looped samples,
// an instrument without samples, and a second instrument after it.
XmwSong RichSong();

// Named fixture files for a fuzzing corpus.
struct FixtureFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<FixtureFile> LoaderFixtureFiles();

#endif
