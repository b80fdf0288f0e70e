/*
 * Builds in-memory song descriptions and turns them into named byte files with WriteXm for the
 * loader tests. It makes a minimal two-channel song and a rich one with samples, envelopes and
 * several instruments. Variants of these set an odd sample size, a longer header, raw cell bytes
 * or out-of-range counts, or cut the written file short.
 */
#include "tests/loader/loader_fixtures.h"

#include <cstddef>
#include <utility>


XmwSong MinimalSong() {
  XmwSong song;
  song.name = "minimal";
  song.channels = 2;
  XmwPattern pattern;
  pattern.rows = 4;
  song.patterns.push_back(pattern);
  song.orders = {0};
  return song;
}

// Sample8 and Sample16 both keep their values as 16-bit integers and differ only in the sixteenBit
// flag.
XmwSample Sample8(std::vector<int16_t> values) {
  XmwSample sample;
  sample.data = std::move(values);
  return sample;
}

XmwSample Sample16(std::vector<int16_t> values) {
  XmwSample sample;
  sample.data = std::move(values);
  sample.sixteenBit = true;
  return sample;
}

XmwInstrument InstrumentOf(std::vector<XmwSample> samples) {
  XmwInstrument instrument;
  instrument.samples = std::move(samples);
  return instrument;
}

XmwSong RichSong() {
  XmwSong song = MinimalSong();
  song.name = "rich";
  XmwPattern& pattern = song.patterns[0];
  XmwCellAt(pattern, song.channels, 0, 0) = {49, 1, 0x40, 0x0C, 0x20};
  XmwCellAt(pattern, song.channels, 1, 1) = {97, 0, 0, 0, 0};
  XmwCellAt(pattern, song.channels, 2, 0) = {0, 0, 0, 0x0F, 0x03};
  XmwCellAt(pattern, song.channels, 3, 1) = {61, 3, 0, 0, 0};
  XmwPattern second;
  second.rows = 2;
  second.noData = true;
  song.patterns.push_back(second);
  song.orders = {0, 1, 0, 3};  // order 3 names a pattern the file lacks

  XmwSample looped8 = Sample8({0, 10, 20, 30, -40, -50, 60, 70});
  looped8.loop = XMW_LOOP_FORWARD;
  looped8.loopStart = 2;
  looped8.loopLength = 4;
  XmwSample pingpong16 = Sample16({1000, -2000, 3000, -4000, 5000});
  pingpong16.loop = XMW_LOOP_PINGPONG;
  pingpong16.loopStart = 1;
  pingpong16.loopLength = 4;
  XmwInstrument first = InstrumentOf({looped8, pingpong16});
  // Notes 48 to 95 are mapped to 1; the rest of the map keeps its default.
  for (int note = 48; note < 96; ++note) first.sampleMap[note] = 1;
  first.volumeEnvelope = {{0, 64}, {10, 32}, {20, 0}};
  first.volumeType = 1 | 2;
  first.volumeSustain = 1;
  first.panningEnvelope = {{0, 32}};
  first.panningType = 1;
  first.fadeout = 0x0FFF;
  first.vibratoType = 1;
  first.vibratoDepth = 8;
  first.vibratoRate = 64;
  song.instruments.push_back(first);
  // The second instrument has no samples; the third holds one 8-bit sample.
  song.instruments.push_back(XmwInstrument{});  // no samples
  song.instruments.push_back(InstrumentOf({Sample8({5, -5, 5, -5})}));
  return song;
}

std::vector<FixtureFile> LoaderFixtureFiles() {
  std::vector<FixtureFile> files;
  files.push_back({"minimal.xm", WriteXm(MinimalSong())});
  files.push_back({"rich.xm", WriteXm(RichSong())});

  XmwSong oddSixteen = MinimalSong();
  XmwSample odd = Sample16({100, 200, 300});
  // The byte length is odd for a 16-bit sample: seven raw bytes are supplied alongside the three
  // values.
  odd.lengthBytes = 7;
  odd.rawData = std::vector<uint8_t>{100, 0, 100, 0, 100, 0, 0xEE};
  oddSixteen.instruments.push_back(InstrumentOf({odd, Sample8({1, 2, 3})}));
  oddSixteen.instruments.push_back(InstrumentOf({Sample16({-7, 7})}));
  files.push_back({"odd16.xm", WriteXm(oddSixteen)});

  XmwSong longHeader = RichSong();
  longHeader.headerSize = 300;
  files.push_back({"header300.xm", WriteXm(longHeader)});

  XmwSong packed = MinimalSong();
  packed.patterns[0].rows = 2;
  // The pattern's cells are given as raw bytes rather than built from cell records.
  packed.patterns[0].rawCellData = std::vector<uint8_t>{0x80, 0x83, 61, 2, 0x9F, 97, 200, 0x10, 0x0F, 6, 0, 1, 2, 3, 4};
  files.push_back({"packed.xm", WriteXm(packed)});

  XmwSong envelopes = RichSong();
  // These values go past what the song holds. The envelope has three points, and the loop start
  // lies beyond them. The first sample has eight values against a loop length of 100 bytes.
  envelopes.instruments[0].volumePointCountOverride = 14;
  envelopes.instruments[0].volumeLoopStart = 9;
  envelopes.instruments[0].volumeType = 1 | 4;
  envelopes.instruments[0].samples[0].loopLengthBytes = 100;
  files.push_back({"limits.xm", WriteXm(envelopes)});

  // Files that end early: inside the first pattern's cells, and inside a sample header.
  const std::vector<uint8_t> rich = WriteXm(RichSong());
  // The rich song's bytes are cut off after the first 352.
  files.push_back({"cut-in-cells.xm", std::vector<uint8_t>(rich.begin(), rich.begin() + 336 + 9 + 7)});
  XmwSong patternsOnly = RichSong();
  patternsOnly.instruments.clear();
  // The cut point is the length of the same song written with no instruments, plus 263. The file
  // is cut 50 bytes past that.
  const size_t sampleHeaders = WriteXm(patternsOnly).size() + 263;
  files.push_back({"cut-in-sample-header.xm",
                   std::vector<uint8_t>(rich.begin(), rich.begin() + static_cast<std::ptrdiff_t>(sampleHeaders + 50))});
  return files;
}
