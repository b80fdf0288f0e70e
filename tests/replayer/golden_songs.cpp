/*
 * Builds the two golden songs in memory: a six-channel song with flags 1 (the linear one, in the
 * golden test) and four patterns, and a four-channel song with flags 0 and two patterns. The
 * waveform helpers make sample data in integer arithmetic. Sample16 and Sample8 wrap that data
 * with loop settings. Pattern turns rows of tracker text into an XmwPattern through
 * ParseTrackerPattern, and Rows pads a sparse row list out to 16 rows. The golden render test
 * writes these songs to XM bytes and pins the sound, so any edit here changes the pinned hashes
 * and calls for an XM_GOLDEN_UPDATE run.
 */
#include "tests/replayer/golden_songs.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/replayer/tracker_text.h"


namespace {

// Waveforms in integer arithmetic only, so that every machine builds the same bytes.

std::vector<int16_t> Saw(int length, int cycle, int amplitude) {
  // Rises from -amplitude in steps of 2 x amplitude / cycle and never reaches +amplitude. With
  // cycle 64 and amplitude 18000, i = 0 gives -18000, i = 32 gives 0 and i = 63 gives 35437 -
  // 18000 = 17437.
  std::vector<int16_t> data(length);
  for (int i = 0; i < length; ++i) data[i] = static_cast<int16_t>((i % cycle) * 2 * amplitude / cycle - amplitude);
  return data;
}

// Folds each phase at half a cycle, so the value climbs from -amplitude to +amplitude and back.
// With cycle 32 and amplitude 100, phase 0 gives -100, phase 16 gives +100 and phase 24 gives 0.
// The cycle needs to be at least 2, or half is zero and the division fails.
std::vector<int16_t> Triangle(int length, int cycle, int amplitude) {
  std::vector<int16_t> data(length);
  int half = cycle / 2;
  for (int i = 0; i < length; ++i) {
    int phase = i % cycle;
    int rising = phase < half ? phase : cycle - phase;
    data[i] = static_cast<int16_t>(-amplitude + 2 * amplitude * rising / half);
  }
  return data;
}

// Two parabolic arches per cycle, one up and one down: close to a sine.
std::vector<int16_t> Arches(int length, int cycle, int amplitude) {
  std::vector<int16_t> data(length);
  int half = cycle / 2;
  for (int i = 0; i < length; ++i) {
    int phase = i % cycle;
    int u = phase % half;
    // All the multiplications happen before the one division, so no precision is lost. The peak is
    // at u = half / 2: with cycle 64 and amplitude 16000 that is 4 x 16 x 16 x 16000 / 1024 =
    // 16000. The largest product here, 16,384,000, fits in an int.
    int value = 4 * u * (half - u) * amplitude / (half * half);
    data[i] = static_cast<int16_t>(phase < half ? value : -value);
  }
  return data;
}

// High for the first highPart values of each cycle and low for the rest. The bass's (128, 64)
// gives a square wave; the bell's second sample's (32, 8) is high a quarter of the time.
std::vector<int16_t> Pulse(int length, int cycle, int amplitude, int highPart) {
  std::vector<int16_t> data(length);
  for (int i = 0; i < length; ++i) data[i] = static_cast<int16_t>(i % cycle < highPart ? amplitude : -amplitude);
  return data;
}

// Noise that dies away linearly over `length` values (8-bit range).
std::vector<int16_t> FadingNoise(int length, uint32_t seed) {
  std::vector<int16_t> data(length);
  uint32_t state = seed;
  for (int i = 0; i < length; ++i) {
    // A linear congruential step on uint32_t, which wraps modulo 2^32, so a seed always gives the
    // same sequence. Bits 16 to 23 minus 128 give -128..127, and the scale (length - i) / length
    // takes this from full size down to 1/length at the end.
    state = state * 1103515245u + 12345u;
    int value = static_cast<int>((state >> 16) & 0xFF) - 128;
    data[i] = static_cast<int16_t>(value * (length - i) / length);
  }
  return data;
}

// Sets only the data and the loop fields; volume, panning, finetune and relativeNote keep the
// XmwSample defaults unless the caller changes them.
XmwSample Sample16(std::vector<int16_t> data, uint8_t loop, uint32_t loopStart, uint32_t loopLength) {
  XmwSample sample;
  sample.data = std::move(data);
  sample.sixteenBit = true;
  sample.loop = loop;
  sample.loopStart = loopStart;
  sample.loopLength = loopLength;
  return sample;
}

// Keeps the int16_t data and only clears sixteenBit. Every waveform this file passes to it stays
// within -128..127: Triangle 100, Pulse 90 and FadingNoise.
XmwSample Sample8(std::vector<int16_t> data, uint8_t loop, uint32_t loopStart, uint32_t loopLength) {
  XmwSample sample = Sample16(std::move(data), loop, loopStart, loopLength);
  sample.sixteenBit = false;
  return sample;
}

XmwPattern Pattern(const std::vector<std::string>& rows, uint16_t channels) {
  XmwPattern pattern;
  std::string error;
  if (!ParseTrackerPattern(rows, channels, &pattern, &error)) {
    // A typo in the songs below: no song at all, so the golden tests fail loudly.
    std::abort();
  }
  return pattern;
}

// Rows of 16, empty but for the rows given.
std::vector<std::string> Rows(std::initializer_list<std::pair<int, std::string>> rows) {
  // Row indices have to be in 0..15, since the index is not checked. If an index comes twice, the
  // later text wins. Every row not named stays an empty string.
  std::vector<std::string> all(16);
  for (const auto& row : rows) all[row.first] = row.second;
  return all;
}

std::vector<XmwInstrument> LinearInstruments() {
  // Each instrument sits at its GL_ number minus one. The golden test reads the volumeType and
  // panningType bits as 1 on, 2 sustain and 4 loop.
  std::vector<XmwInstrument> instruments(6);

  XmwInstrument& lead = instruments[GL_LEAD - 1];
  lead.name = "lead";
  // The loop runs from 64 to 64 + 448 = 512, the end of the sample. That is why the golden test's
  // 903 (offset 768) is past the loop end and its 901 (offset 256) is not.
  lead.samples.push_back(Sample16(Saw(512, 64, 18000), XMW_LOOP_FORWARD, 64, 448));
  lead.samples[0].volume = 56;
  lead.samples[0].panning = 100;
  lead.volumeEnvelope = {{0, 0}, {3, 64}, {10, 48}, {20, 48}, {30, 24}, {50, 0}};
  lead.volumeType = 1 | 2;
  lead.volumeSustain = 2;
  // The panning envelope is on and loops between points 1 and 2, (8,56) and (16,8), with no
  // sustain bit.
  lead.panningEnvelope = {{0, 32}, {8, 56}, {16, 8}, {24, 32}};
  lead.panningType = 1 | 4;
  lead.panningLoopStart = 1;
  lead.panningLoopEnd = 2;
  // The golden test expects fadeoutVolume to fall by 800 a tick after the key-off, twice this
  // value.
  lead.fadeout = 400;
  lead.vibratoType = 0;
  lead.vibratoSweep = 10;
  lead.vibratoDepth = 4;
  lead.vibratoRate = 24;

  XmwInstrument& pad = instruments[GL_PAD - 1];
  pad.name = "pad";
  // The ping-pong loop covers 40..280 of the 300 values.
  pad.samples.push_back(Sample8(Triangle(300, 32, 100), XMW_LOOP_PINGPONG, 40, 240));
  pad.samples[0].volume = 48;
  pad.samples[0].panning = 160;
  pad.samples[0].finetune = -16;
  // Loops between points 2 and 3 and holds at the loop start until the key is released.
  pad.volumeEnvelope = {{0, 20}, {6, 64}, {14, 40}, {22, 56}, {40, 0}};
  // Sustain and loop start are both point 2, so the envelope holds at 40 until the key-off. After
  // that it cycles through (14,40) to (22,56), which the test sees as 40 + 2 per tick over 8
  // ticks.
  pad.volumeType = 1 | 2 | 4;
  pad.volumeSustain = 2;
  pad.volumeLoopStart = 2;
  pad.volumeLoopEnd = 3;
  // The golden test expects a fall of 1500 a tick, twice this value.
  pad.fadeout = 750;
  pad.vibratoType = 1;
  pad.vibratoDepth = 3;
  pad.vibratoRate = 8;

  XmwInstrument& pluck = instruments[GL_PLUCK - 1];
  pluck.name = "pluck";
  // No envelope, loop or vibrato, and the default volume: a one-shot noise burst of 4000 values.
  pluck.samples.push_back(Sample8(FadingNoise(4000, 7), XMW_LOOP_NONE, 0, 0));
  pluck.samples[0].panning = 80;

  XmwInstrument& bass = instruments[GL_BASS - 1];
  bass.name = "bass";
  // The ping-pong loop spans the whole 256 values. There is no volume envelope, so the golden test
  // expects the key-off on row 7 of order 2 to silence the voice at once.
  bass.samples.push_back(Sample16(Pulse(256, 128, 11000, 64), XMW_LOOP_PINGPONG, 0, 256));
  bass.samples[0].volume = 60;
  bass.panningEnvelope = {{0, 10}, {8, 54}, {16, 32}};
  // Panning sustain is at point 1, (8,54), and the pan is held there while the key is down.
  bass.panningType = 1 | 2;
  bass.panningSustain = 1;
  bass.vibratoType = 2;
  bass.vibratoSweep = 4;
  bass.vibratoDepth = 2;
  bass.vibratoRate = 40;

  XmwInstrument& bell = instruments[GL_BELL - 1];
  bell.name = "bell";
  bell.samples.push_back(Sample16(Arches(640, 64, 16000), XMW_LOOP_FORWARD, 0, 640));
  bell.samples[0].relativeNote = 12;
  bell.samples[0].finetune = -20;
  bell.samples[0].panning = 200;
  // The second sample is 8-bit and is reached only through the sampleMap entries below.
  bell.samples.push_back(Sample8(Pulse(320, 32, 90, 8), XMW_LOOP_FORWARD, 0, 320));
  bell.samples[1].volume = 50;
  bell.samples[1].finetune = 30;
  bell.samples[1].panning = 60;
  // Notes 0..47 play the pulse sample. The golden test's C-4 (note 48, as in its period formulas)
  // keeps the first sample, with relative note 12 and finetune -20.
  for (int note = 0; note < 48; ++note) bell.sampleMap[note] = 1;
  bell.volumeEnvelope = {{0, 64}, {16, 40}, {96, 0}};
  // The volume envelope is on with no sustain or loop, and fadeout is 0, so only the envelope's
  // fall to 0 at point 96 ends the note.
  bell.volumeType = 1;
  bell.fadeout = 0;
  // Vibrato types 0 to 3 are spread over lead, pad, bass and bell, which covers the set {0,1,2,3}
  // that SongsUseEveryEffectAndColumnCommand requires.
  bell.vibratoType = 3;
  bell.vibratoDepth = 5;
  bell.vibratoRate = 60;

  XmwInstrument& perc = instruments[GL_PERC - 1];
  perc.name = "perc";
  // The seed differs from the pluck's 7, so the two noise samples are different.
  perc.samples.push_back(Sample8(FadingNoise(600, 99), XMW_LOOP_NONE, 0, 0));
  perc.samples[0].panning = 140;
  return instruments;
}

}  // namespace

XmwSong GoldenLinearSong() {
  constexpr uint16_t CHANNELS = 6;
  XmwSong song;
  song.name = "golden linear";
  song.channels = CHANNELS;
  // Flags 1 marks the linear period song; the Amiga song below uses 0.
  song.flags = 1;
  song.speed = 6;
  song.bpm = 125;
  // Orders are pattern indices, so the patterns must be pushed in this order. The test expects
  // order 2 to be entered at row 4 and order 3 at row 2 because of the breaks before them.
  song.orders = {0, 1, 2, 3};
  // After the speed 0 at the end of order 3, play restarts at order 1. The golden test expects (1,
  // 0) as the row that follows.
  song.restartPosition = 1;
  song.instruments = LinearInstruments();

  // Slides, portamentos, tremolo and its carry, sample offsets, the volume column, fine
  // effects, tremor, finetune, envelope position, multi-retrigger, global volume.
  song.patterns.push_back(Pattern(
      {
          "C-4 01 .. 037 | C-3 02 30 ... | C-3 03 .. 746 | C-2 04 .. 830 | C-4 05 .. C50 | C-4 06 .. E93",
          "... .. .. 037 | ... .. .. ... | ... .. .. 700 | ... .. .. ... | ... .. .. ... | ... .. .. ...",
          "... .. .. 104 | ... .. 74 ... | ... .. .. A02 | ... .. .. P30 | ... .. .. EA2 | C-4 06 .. R13",
          "... .. .. 100 | ... .. .. ... | ... .. .. E74 | ... .. .. P00 | ... .. .. EB4 | ... .. .. R00",
          "... .. .. 208 | ... .. 62 ... | C-3 03 .. 768 | ... .. .. P04 | ... .. .. EB0 | C-4 06 20 RE2",
          "... .. .. 200 | ... .. .. ... | ... .. .. 000 | ... .. .. ... | ... .. .. E83 | ... .. .. R62",
          "E-4 .. .. 308 | ... .. 93 ... | C-3 03 .. 903 | D-2 04 .. X12 | C-3 05 .. T21 | ... .. .. G20",
          "... .. .. 300 | ... .. 85 ... | C-3 03 .. 910 | ... .. .. X22 | ... .. .. T00 | ... .. .. H20",
          "G-4 01 .. 502 | ... .. A6 ... | ... .. .. 904 | ... .. .. X10 | C-4 05 .. E5C | ... .. .. H00",
          "... .. .. 500 | ... .. B8 ... | C-3 .. .. ... | ... .. .. E12 | C-4 05 .. ... | ... .. .. H03",
          "... .. .. 448 | ... .. B4 ... | ... .. .. EC2 | ... .. .. E23 | ... .. .. L08 | ... .. .. G40",
          "... .. .. 400 | ... .. C4 ... | ... .. .. ... | ... .. .. E10 | ... .. .. ... | C-4 06 .. E90",
          "... .. .. 602 | ... .. D3 ... | C-3 03 50 ED2 | ... .. .. E20 | === .. .. ... | C-4 06 .. E00",
          "... .. .. E42 | ... .. E6 ... | E-3 .. .. ED0 | ... .. .. ... | ... .. .. ... | ... .. .. E31",
          "... .. .. 4C8 | G-3 .. F4 ... | ... .. .. ... | ... .. .. K00 | ... .. .. ... | ... .. .. I00",
          "=== .. .. 600 | === .. .. ... | === .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. EF1",
      },
      CHANNELS));

  // Speed and tempo, a pattern loop, a pattern delay under an arpeggio, the vibrato and
  // tremolo waveforms with kept phases, 9xx at and past the loop end, a pattern break.
  song.patterns.push_back(Pattern(
      Rows({
          {0, "C-4 01 .. E41 | C-3 02 40 ... | C-4 03 .. E71 | C-2 04 .. ... | C-4 05 .. ... | ... .. .. F04"},
          {1, "... .. .. 4A6 | ... .. .. 8C0 | ... .. .. 7C8 | ... .. .. 047 | ... .. .. ... | ... .. .. F96"},
          {2, "... .. .. 400 | ... .. .. P0F | ... .. .. 700 | ... .. .. 047 | ... .. .. E3F | ... .. .. E60"},
          {3, "... .. .. 6F0 | ... .. .. ... | ... .. .. E72 | C-2 04 .. ... | ... .. .. ... | ... .. .. ..."},
          {4, "... .. .. 600 | ... .. .. PF0 | ... .. .. 7C8 | ... .. .. 0C7 | ... .. .. ... | ... .. .. E61"},
          {5, "... .. .. E43 | ... .. .. ... | ... .. .. E73 | D-2 04 .. 0C3 | ... .. .. ... | ... .. .. EE1"},
          {6, "... .. .. 4F6 | ... .. .. ... | ... .. .. 764 | ... .. .. 0C3 | ... .. .. ... | ... .. .. F05"},
          {7, "... .. .. E44 | ... .. .. ... | ... .. .. E74 | ... .. .. ... | C-4 05 .. ... | ... .. .. ..."},
          {8, "C-4 01 .. 486 | ... .. .. ... | C-4 03 .. 7C4 | ... .. .. ... | ... .. .. ... | ... .. .. F7D"},
          {9, "... .. .. 400 | === .. .. ... | ... .. .. 700 | ... .. .. ... | ... .. .. ... | ... .. .. ..."},
          {10, "C-4 01 .. 903 | ... .. .. ... | ... .. .. A00 | ... .. .. ... | ... .. .. ... | ... .. .. ..."},
          {12, "C-4 01 .. 901 | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. D04"},
      }),
      CHANNELS));

  // Entered at row 4: the envelopes of four instruments, key-offs, a jump in a lower
  // channel with a break in a higher one.
  song.patterns.push_back(Pattern(
      Rows({
          {4, "C-5 01 .. ... | C-4 02 .. ... | C-4 03 60 ... | C-3 04 .. ... | C-5 05 .. ... | ... .. .. F03"},
          {5, "... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. F06"},
          {6, "=== .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ..."},
          {7, "... .. .. ... | === .. .. ... | ... .. .. ... | === .. .. ... | ... .. .. ... | ... .. .. ..."},
          {8, "... .. .. ... | ... .. .. B03 | ... .. .. ... | ... .. .. ... | ... .. .. D02 | ... .. .. ..."},
      }),
      CHANNELS));

  // Entered at row 2: envelope positions, the column's vibrato with 4xy, tone portamento
  // from the column, unlimited panning slides, tremolo clamps, tremor, the portamento
  // floor, K with a parameter, every multi-retrigger mode, two pattern delays, speed 0.
  song.patterns.push_back(Pattern(
      Rows({
          {2, "C-4 01 .. L05 | C-4 02 .. ... | C-4 03 40 7F8 | C-3 04 .. ... | C-5 05 CF ... | C-4 06 62 E92"},
          {3, "... .. .. L30 | ... .. B4 448 | ... .. .. 7F8 | G-3 .. .. 310 | ... .. EF ... | C-4 06 30 RF2"},
          {4, "... .. .. ... | ... .. .. 400 | ... .. 10 7F8 | ... .. F3 ... | ... .. .. P04 | ... .. .. R92"},
          {5, "... .. .. LFF | ... .. 05 ... | ... .. .. 000 | C-3 04 .. ... | ... .. DF ... | C-4 06 30 R72"},
          {6, "C-4 01 .. 903 | ... .. 5A ... | C-4 03 .. T12 | ... .. .. ... | ... .. .. ... | ... .. .. RA3"},
          {7, "... .. .. 1FF | === 02 .. ... | ... .. .. T00 | ... .. .. ... | ... .. .. ... | ... .. .. RB3"},
          {8, "... .. .. 2FF | ... .. .. ... | ... .. .. K37 | === 04 .. ... | ... .. .. ... | ... .. .. RC3"},
          {9, "C-4 01 .. ... | ... .. .. ... | C-4 03 .. RD3 | ... .. .. ... | ... .. .. G10 | C-4 06 .. R23"},
          {10, "... .. .. ... | ... .. .. ... | ... .. .. R03 | ... .. .. ... | ... .. .. H21 | ... .. .. R33"},
          {11, "... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. G40 | ... .. .. R43"},
          {12, "... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. EE2 | ... .. .. EE1"},
          {13, "... .. .. ... | ... .. .. ... | C-4 03 .. R83 | ... .. .. ... | ... .. .. ... | C-4 06 .. R53"},
          {14, "=== .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. F00"},
      }),
      CHANNELS));
  // The effect and column commands are counted in the golden test only on rows it actually plays,
  // so the songs have to reach every command row that the feature list needs.
  return song;
}

XmwSong GoldenAmigaSong() {
  constexpr uint16_t CHANNELS = 4;
  XmwSong song;
  song.name = "golden amiga";
  song.channels = CHANNELS;
  song.flags = 0;
  song.speed = 6;
  song.bpm = 125;
  song.orders = {0, 1};
  // Three instruments, each at its GA_ number minus one.
  song.instruments.resize(3);

  XmwInstrument& saw = song.instruments[GA_SAW - 1];
  saw.name = "saw";
  saw.samples.push_back(Sample16(Saw(512, 64, 16000), XMW_LOOP_FORWARD, 64, 448));
  // With finetune 0 and no auto-vibrato, the arpeggio test can check the voice step from the bare
  // periods 1712, AmigaBase(51) and AmigaBase(55).
  saw.samples[0].volume = 50;

  XmwInstrument& triangle = song.instruments[GA_TRIANGLE - 1];
  triangle.name = "triangle";
  triangle.samples.push_back(Sample8(Triangle(320, 32, 100), XMW_LOOP_PINGPONG, 32, 256));
  // Relative note -12 takes the pattern's C-1 down to note 0, the lowest one. Its finetune of -50
  // then measures against the gap to note 1, which gives period 27992 in the test.
  triangle.samples[0].relativeNote = -12;
  triangle.samples[0].finetune = -50;
  triangle.samples[0].volume = 56;
  triangle.samples[0].panning = 90;
  triangle.volumeEnvelope = {{0, 64}, {8, 40}, {20, 40}, {40, 0}};
  triangle.volumeType = 1 | 2;
  triangle.volumeSustain = 2;
  triangle.fadeout = 1024;
  triangle.vibratoType = 1;
  // The square auto-vibrato, with sweep 3, depth 4 and rate 32, adds floor(±64 x 4 x min(k,3) / 3
  // / 64) to the period delta on tick k. The golden test checks this on top of the arpeggio.
  triangle.vibratoSweep = 3;
  triangle.vibratoDepth = 4;
  triangle.vibratoRate = 32;

  XmwInstrument& bell = song.instruments[GA_BELL - 1];
  bell.name = "bell";
  bell.samples.push_back(Sample16(Arches(640, 64, 14000), XMW_LOOP_FORWARD, 0, 640));
  bell.samples[0].relativeNote = 5;
  bell.samples[0].finetune = 70;
  bell.samples[0].volume = 60;
  bell.samples[0].panning = 170;
  // The loop covers all four points, from 0 to 3, and the first and last points both sit at 32.
  bell.panningEnvelope = {{0, 32}, {4, 64}, {8, 0}, {12, 32}};
  bell.panningType = 1 | 4;
  bell.panningLoopStart = 0;
  bell.panningLoopEnd = 3;
  bell.vibratoType = 0;
  bell.vibratoSweep = 8;
  bell.vibratoDepth = 6;
  bell.vibratoRate = 20;

  // Arpeggios (to the top of the note range too), portamentos, tone portamento from the
  // effect and the column, vibrato, fine and extra fine portamentos, finetune.
  song.patterns.push_back(Pattern(
      {
          "C-4 01 .. 037 | C-3 02 38 047 | B-7 03 .. 0FC | C-4 01 40 ...",
          "... .. .. 037 | ... .. .. 047 | ... .. .. 0FC | ... .. A8 ...",
          "... .. .. 108 | ... .. .. ... | ... .. .. ... | ... .. B6 ...",
          "... .. .. 100 | ... .. .. ... | ... .. .. ... | ... .. B6 ...",
          "... .. .. 210 | ... .. .. ... | C-4 03 .. E57 | G-4 .. F3 ...",
          "... .. .. 200 | ... .. .. ... | ... .. .. 448 | C-4 .. .. 310",
          "E-4 .. .. 320 | === .. .. ... | ... .. .. 400 | ... .. F2 ...",
          "... .. .. 300 | ... .. .. ... | ... .. .. 6F1 | ... .. .. 530",
          "G-4 01 .. 5F0 | ... .. .. ... | ... .. .. E41 | ... .. .. 1FF",
          "... .. .. 500 | ... .. .. ... | ... .. .. 4F8 | ... .. .. 100",
          "... .. .. 448 | C-2 02 .. ... | C-4 03 .. 037 | C-4 01 .. 2FF",
          "... .. .. 400 | ... .. .. ... | ... .. .. ... | ... .. .. 200",
          "... .. .. E13 | ... .. .. ... | ... .. .. ... | ... .. .. ...",
          "... .. .. E24 | ... .. .. ... | ... .. .. ... | ... .. .. ...",
          "... .. .. X13 | ... .. .. ... | ... .. .. ... | ... .. .. ...",
          "... .. .. X24 | === .. .. ... | === .. .. ... | === .. .. ...",
      },
      CHANNELS));

  // A new tempo; arpeggios on the lowest note with a negative finetune, on high notes,
  // and through a retrigger.
  song.patterns.push_back(Pattern(
      Rows({
          {0, "C-4 01 .. 0C7 | C-1 02 .. 037 | C-5 03 .. ... | ... .. .. F8C"},
          {1, "... .. .. 0C7 | ... .. .. 037 | ... .. .. ... | ... .. .. ..."},
          {2, "C-3 01 .. 047 | C-1 02 .. 0C0 | ... .. .. ... | ... .. .. ..."},
          {3, "... .. .. 047 | ... .. .. ... | ... .. .. ... | ... .. .. ..."},
          {4, "D#5 01 .. 0A5 | ... .. .. ... | ... .. .. ... | C-6 01 30 E93"},
          {5, "... .. .. 0A5 | ... .. .. ... | ... .. .. ... | ... .. .. ..."},
          {6, "... .. .. 000 | === .. .. ... | ... .. .. ... | ... .. .. ..."},
          {8, "C-4 01 .. ... | C-2 02 .. ... | G-4 03 .. ... | ... .. .. ..."},
          {12, "=== .. .. ... | === .. .. ... | === .. .. ... | ... .. .. ..."},
      }),
      CHANNELS));
  // No restartPosition is set, and the golden test expects this song to start again at order 0.
  return song;
}
