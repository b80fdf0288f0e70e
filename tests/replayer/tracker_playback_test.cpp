// The tracker playback against the classic one, on renders of small songs: each row of the
// table is one behaviour where they part, measured in the render (level, pitch, balance or
// timing) and compared with what the format's tracker gives (the tracker value) and with the
// reference rules (the classic value).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/replayer/tracker_text.h"
#include "tests/support/memory_song.h"
#include "tools/xmwriter/mod_writer.h"
#include "tools/xmwriter/xm_writer.h"
#include "xmplayer/xmplayer.h"

namespace {

// Every window below is counted in frames at this rate.
constexpr double RATE = 44100.0;
constexpr int32_t TICK = 882;      // frames per tick at 125 BPM, by both rules
constexpr int32_t ROW = 6 * TICK;  // speed 6
// 8363 × 2 / 16 = 1045.375 Hz; all pitches are measured in cents against it.
constexpr double C5_HERTZ = 8363.0 * 2 / 16;  // the sine below has 16 values per cycle
// The level given to a window whose RMS is exactly 0, where log10 has no value.
constexpr double SILENT = -200.0;

// One cycle per 16 values, each value rounded from amplitude × sin.
std::vector<int16_t> Sine(int cycles, int amplitude) {
  std::vector<int16_t> values;
  for (int k = 0; k < 16 * cycles; ++k) {
    values.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * k / 16))));
  }
  return values;
}

// 256 values, looped forward over the whole data, so the tone lasts as long as the note.
XmwSample LoopedSine() {
  XmwSample sample;
  sample.data = Sine(16, 20000);
  sample.sixteenBit = true;
  sample.loop = XMW_LOOP_FORWARD;
  sample.loopLength = static_cast<uint32_t>(sample.data.size());
  return sample;
}

// Loud for its first 8192 values, 20 dB quieter after them, no loop.
XmwSample LoudThenQuiet() {
  XmwSample sample;
  sample.data = Sine(1024, 20000);
  // Integer division by 10 leaves the second half about 20 dB down. 8192 is also where offset 0x20
  // × 256 lands.
  for (size_t k = 8192; k < sample.data.size(); ++k) sample.data[k] = static_cast<int16_t>(sample.data[k] / 10);
  sample.sixteenBit = true;
  return sample;
}

// Like LoopedSine but with no loop, so it ends after 256 values.
XmwSample ShortSine() {
  XmwSample sample;
  sample.data = Sine(16, 20000);
  sample.sixteenBit = true;
  return sample;
}

// Rows are tracker text, one string per row with channels separated by " | ". Each sample becomes
// its own instrument, numbered from 1 in list order.
struct Song {
  std::vector<std::string> rows;
  uint16_t channels = 1;
  bool linear = true;
  uint16_t speed = 6;
  uint16_t bpm = 125;
  std::vector<XmwSample> samples = {LoopedSine()};
};

std::vector<uint8_t> SongBytes(const Song& fixture) {
  XmwSong song;
  song.channels = fixture.channels;
  // Flag bit 1 selects linear periods; 0 leaves Amiga periods.
  song.flags = fixture.linear ? 1 : 0;
  song.speed = fixture.speed;
  song.bpm = fixture.bpm;
  song.orders = {0};
  XmwPattern pattern;
  pattern.rows = static_cast<uint16_t>(fixture.rows.size());
  std::string error;
  // A row string that does not parse fails the case here with the parser's error text.
  EXPECT_TRUE(ParseTrackerPattern(fixture.rows, fixture.channels, &pattern, &error)) << error;
  song.patterns = {pattern};
  for (const XmwSample& sample : fixture.samples) {
    XmwInstrument instrument;
    instrument.samples = {sample};
    song.instruments.push_back(instrument);
  }
  return WriteXm(song);
}

// Stereo frames of the song's first `chunks` chunks, by the given rules.
std::vector<int16_t> Render(const std::vector<uint8_t>& bytes, XmPlayback playback, int chunks) {
  Module* module = LoadXmBytes(bytes);
  EXPECT_NE(module, nullptr);
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  // No output device: frames are only rendered into the buffer.
  config.deviceKind = XM_DEVICE_NONE;
  config.playback = playback;
  XmPlayer* player = nullptr;
  EXPECT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_OK);
  EXPECT_EQ(XmPlayerStart(player, module), XM_OK);
  const int32_t chunkFrames = XmPlayerChunkFrames(player);
  std::vector<int16_t> frames(static_cast<size_t>(chunks) * chunkFrames * 2);
  for (int c = 0; c < chunks; ++c) {
    XmPlayerRenderChunk(player, frames.data() + static_cast<size_t>(c) * chunkFrames * 2, chunkFrames, nullptr);
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);
  return frames;
}

struct Frames {
  const std::vector<int16_t>& pcm;
  // RMS of one side in dB below full scale (32768).
  double Level(int32_t from, int32_t to, int side) const {  // side 0 left, 1 right
    EXPECT_LE(2 * static_cast<size_t>(to), pcm.size()) << "a window past the render";
    double sum = 0;
    for (int32_t f = from; f < to; ++f) sum += double(pcm[2 * f + side]) * pcm[2 * f + side];
    const double rms = std::sqrt(sum / (to - from)) / 32768.0;
    return rms > 0 ? 20 * std::log10(rms) : SILENT;
  }
  // Averages the two sides' dB values, not their power.
  double Mono(int32_t from, int32_t to) const { return (Level(from, to, 0) + Level(from, to, 1)) / 2; }
  // Positive when the right side is louder.
  double Balance(int32_t from, int32_t to) const { return Level(from, to, 1) - Level(from, to, 0); }
  // From the upward zero crossings of the mono signal, in cents against the sine's C-5.
  double Cents(int32_t from, int32_t to) const {
    EXPECT_LE(2 * static_cast<size_t>(to), pcm.size()) << "a window past the render";
    std::vector<double> crossings;
    for (int32_t f = from; f + 1 < to; ++f) {
      const double a = pcm[2 * f] + pcm[2 * f + 1];
      const double b = pcm[2 * f + 2] + pcm[2 * f + 3];
      if (a <= 0 && b > 0) crossings.push_back(f + a / (a - b));
    }
    if (crossings.size() < 3) return NAN;
    const double hertz = (crossings.size() - 1) * RATE / (crossings.back() - crossings.front());
    return 1200 * std::log2(hertz / C5_HERTZ);
  }
  // −1 when every frame from `from` is zero on both sides.
  int32_t FirstSound(int32_t from) const {
    for (int32_t f = from; 2 * f + 1 < static_cast<int32_t>(pcm.size()); ++f) {
      if (pcm[2 * f] != 0 || pcm[2 * f + 1] != 0) return f;
    }
    return -1;
  }
  // The first frame of 64 silent ones (a lone zero is a zero crossing).
  int32_t FirstSilence(int32_t from) const {
    int32_t run = 0;
    for (int32_t f = from; 2 * f + 1 < static_cast<int32_t>(pcm.size()); ++f) {
      run = (pcm[2 * f] == 0 && pcm[2 * f + 1] == 0) ? run + 1 : 0;
      if (run == 64) return f - 63;
    }
    return -1;
  }
};

// The middle of row r at speed 6: its ticks 2 to 5, past any ramp.
int32_t RowMiddle(int r) { return r * ROW + 2 * TICK; }
int32_t RowEnd(int r) { return (r + 1) * ROW; }

// tracker and classic are the values measured from each playback's render, each checked within
// tolerance.
struct Case {
  const char* behaviour;
  Song song;
  int chunks;
  std::function<double(const Frames&)> measure;
  double tracker;
  double classic;
  double tolerance;
};

TEST(TrackerPlayback, EachCorrectionAgainstTheClassicRules) {
  // 68 slides down 8 on ticks 1 to 5 only: 64 − 5 × 8 = 24.
  const double down68 = 20 * std::log10(24.0 / 64);     // 64 - 5 x 8
  // 64 - 6 x 8: 16, in whole gains 15 of 63 on the left and 16 of 64 on the right.
  const double down68Classic = (20 * std::log10(15.0 / 63) + 20 * std::log10(16.0 / 64)) / 2;
  // Behaviours that differ only in whether something happens are measured as 1 or 0, or as a sign,
  // with tolerance 0.
  const Case cases[] = {
      {"frames per tick: rounded down (1102 at 100 BPM, not 1103); 14 rows x 3 ticks between two notes",
       {{"C-5 01 .. EC1", "", "", "", "", "", "", "", "", "", "", "", "", "", "C-5 01 .. ...", ""}, 1, true, 3, 100},
       90,
       [](const Frames& f) {
         // The time between the two notes' starts is measured from the first sound to the next
         // sound after the EC1 cut's silence. 14 rows × 3 ticks = 42 ticks, times the frames per
         // tick of each rule.
         const int32_t first = f.FirstSound(0);
         return double(f.FirstSound(f.FirstSilence(first)) - first);
       },
       42 * 1102, 42 * 1103, 0},
      {"volume column 68 slides on the later ticks only: 64 -> 24 (-8.5 dB), not 16",
       {{"C-5 01 .. ...", "--- .. 68 ...", ""}}, 20,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(2)) - f.Mono(RowMiddle(0), RowEnd(0)); },
       down68, down68Classic, 0.1},
      {"volume column E8 pans on the later ticks only: 128 -> 168, not 176",
       {{"C-5 01 .. ...", "--- .. E8 ...", ""}}, 20,
       [](const Frames& f) { return f.Balance(RowMiddle(2), RowEnd(2)); },
       20 * std::log10(168.0 / 87), 20 * std::log10(88.0 / 39), 0.02},
      {"E53 plays its row's note with finetune -80 (62.5 cents flat); the sample keeps finetune 0",
       {{"C-5 01 .. E53", "", "", ""}}, 20,
       [](const Frames& f) { return f.Cents(RowMiddle(0), RowEnd(0)); },
       -62.5, 0, 0.5},
      {"after E53, a plain note of the sample: in tune (the classic rules keep finetune 3)",
       {{"C-5 01 .. E53", "", "C-5 01 .. ...", ""}}, 20,
       [](const Frames& f) { return f.Cents(RowMiddle(2), RowEnd(2)); },
       0, 1200.0 / 768, 0.3},
      {"C50 is held at 64: no louder than C40 (+1.9 dB by the classic rules)",
       {{"C-5 01 .. C40", "", "--- .. .. C50", ""}}, 20,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(2)) - f.Mono(RowMiddle(0), RowEnd(0)); },
       0, 20 * std::log10(80.0 / 64), 0.1},
      {"910 with a note past its sample's end: the note stays silent (the classic rules replay the old one)",
       {{"C-5 01 .. ...", "", "C-5 02 .. 910", "", ""}, 1, true, 6, 125, {LoopedSine(), ShortSine()}}, 30,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(3)) > -90 ? 1.0 : 0.0; },
       0, 1, 0},
      {"920 on a row without a note is not kept: the next note starts at 0 (loud), not at 0x2000",
       {{"C-4 01 .. ...", "--- .. .. 920", "C-4 01 .. ...", ""}, 1, true, 6, 125, {LoudThenQuiet()}}, 20,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(2)) - f.Mono(RowMiddle(0), RowEnd(0)); },
       0, -20, 0.2},
      {"volume column F1 glides at 16 a tick, one semitone: two ticks into the row +200 cents, not +500",
       {{"C-5 01 .. ...", "", "F-5 .. F1 ...", ""}}, 20,
       [](const Frames& f) { return f.Cents(2 * ROW + 2 * TICK + 100, 2 * ROW + 3 * TICK - 100); },
       200, 500, 3},
      {"vibrato with Amiga periods lowers the pitch first: tick 3 of 44F",
       {{"C-5 01 .. 44F", "", ""}, 1, false}, 10,
       [](const Frames& f) { return f.Cents(3 * TICK + 100, 4 * TICK - 100) > 0 ? 1.0 : -1.0; },
       -1, 1, 0},
      {"a note at volume 1 sounds on both sides, 36.1 dB below volume 64 (the classic left side is silent)",
       {{"C-5 01 50 ...", "", "C-5 01 11 ...", ""}}, 20,
       [](const Frames& f) {
         // A silent left side would read −200 dB below the loud row, so the difference is floored
         // at −100 for a fixed classic value.
         return std::max(f.Level(RowMiddle(2), RowEnd(2), 0) - f.Level(RowMiddle(0), RowEnd(0), 0), -100.0);
       },
       20 * std::log10(1.0 / 64), -100, 0.05},
      {"after 74F the volume is the note's own again: 32, not the 64 the tremolo reached on the row's last tick",
       {{"C-5 01 30 ...", "--- .. .. 74F", "", ""}}, 30,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(2)) - f.Mono(RowMiddle(0), RowEnd(0)); },
       0, 20 * std::log10(64.0 / 32), 0.1},
      {"EC0 cuts its row's note at once (the classic rules never reach its tick 0)",
       {{"C-5 01 .. EC0", "", ""}}, 20,
       [](const Frames& f) { return f.Mono(RowMiddle(0), RowEnd(1)) > -90 ? 1.0 : 0.0; },
       0, 1, 0},
      {"ED0 plays its note at once: at the sample's 64, +6 dB over the note at 32 before it (the classic rules hold it back)",
       {{"C-5 01 30 ...", "", "C-5 01 .. ED0", ""}}, 30,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(2)) - f.Mono(RowMiddle(0), RowEnd(0)); },
       20 * std::log10(64.0 / 32), 0, 0.1},
      {"K02 keys off on tick 2: an instrument without envelope falls silent there, not on the row's first tick",
       {{"C-5 01 .. K02", "", ""}}, 20,
       [](const Frames& f) { return std::floor(f.FirstSilence(0) / double(TICK)); },
       2, 0, 0},
      {"the tremolo's ramp (E71) falls through the cycle's second half: at phase -24 of 78F, 32 - 15 (silent by the classic rules)",
       {{"C-5 01 30 E71", "--- .. .. 78F", "--- .. .. 78F", ""}}, 30,
       [](const Frames& f) {
         // The window is tick 1 of row 2 past a 200-frame start, where phase −24 is reached.
         // Silence is floored at −100.
         return std::max(f.Mono(2 * ROW + TICK + 200, 2 * ROW + 2 * TICK) - f.Mono(RowMiddle(0), RowEnd(0)), -100.0);
       },
       20 * std::log10(17.0 / 32), -100, 0.2},
      {"T12 counts ticks 1 to 5 only: on for ticks 1 and 2, silent from tick 3 (the classic rules count tick 0)",
       {{"C-5 01 .. T12", "", ""}}, 20,
       [](const Frames& f) { return std::floor(f.FirstSilence(0) / double(TICK)); },
       3, 2, 0},
      {"the tremor's off state outlasts it: the row after T12 stays silent until an instrument or a volume",
       {{"C-5 01 .. T12", "", "--- .. 50 ...", ""}}, 30,
       [](const Frames& f) { return (f.Mono(RowMiddle(1), RowEnd(1)) > -90 ? 1 : 0) + (f.Mono(RowMiddle(2), RowEnd(2)) > -90 ? 2 : 0); },
       2, 3, 0},
      {"EE2 with F03 in a later channel: the row repeats at speed 3, 9 ticks in all (not 3 + 2 x 6)",
       {{"C-5 01 .. ...", "--- .. .. EE2 | --- .. .. F03", "--- .. .. C00", ""}, 2}, 30,
       [](const Frames& f) { return std::floor(f.FirstSilence(ROW + 2 * TICK) / double(TICK)); },
       6 + 9, 6 + 3 + 2 * 6, 0},
  };
  // Each case is written once and rendered by both rules, so any difference comes from the rules
  // alone.
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = SongBytes(c.song);
    const std::vector<int16_t> tracker = Render(bytes, XM_PLAYBACK_TRACKER, c.chunks);
    const std::vector<int16_t> classic = Render(bytes, XM_PLAYBACK_CLASSIC, c.chunks);
    EXPECT_NEAR(c.measure(Frames{tracker}), c.tracker, c.tolerance) << "tracker: " << c.behaviour;
    EXPECT_NEAR(c.measure(Frames{classic}), c.classic, c.tolerance) << "classic: " << c.behaviour;
  }
}

std::vector<int8_t> Sine8(int cycles) {
  std::vector<int8_t> values;
  for (int k = 0; k < 16 * cycles; ++k) values.push_back(static_cast<int8_t>(std::lround(100 * std::sin(2 * M_PI * k / 16))));
  return values;
}

struct ModCase {
  const char* behaviour;
  std::vector<std::vector<ModwCell>> rows;  // row by row, from row 0, up to 4 channels
  int chunks;
  std::function<double(const Frames&)> measure;
  double expected;
  double tolerance;
  uint8_t secondSampleVolume = 0;  // a sample 2 like sample 1 at this volume, 0 for none
};

// MOD files, by what the Amiga tracker did (the two independent players agree on each).
TEST(TrackerPlayback, ModFilesPlayAsOnTheAmiga) {
  // Pitch on an Amiga runs at 3546895 / period Hz per value. With 16 values a cycle, period 428
  // gives about 517.9 Hz.
  const double palC2 = 1200 * std::log2(3546895.0 / 428 / 16 / C5_HERTZ);  // 3546895 Hz / period / 16 values
  // Cells are period, sample, effect, parameter. A period of 0 and a sample of 0 leave the note
  // and sample as they were.
  const ModCase cases[] = {
      {"period 428 plays at the PAL Amiga's 517.9 Hz (the XM clock would give 522.6)",
       {{{428, 1, 0, 0}}}, 8, [](const Frames& f) { return f.Cents(RowMiddle(0), RowEnd(0)); }, palC2, 0.5},
      {"channels 1 and 2 sit right, 0 and 3 left, at panning 191 and 64",
       {{{428, 1, 0, 0}, {428, 1, 0xC, 0}}, {{0, 0, 0xC, 0}, {0, 0, 0xC, 64}}}, 20,
       [](const Frames& f) { return f.Balance(RowMiddle(0), RowEnd(0)) - f.Balance(RowMiddle(1), RowEnd(1)); },
       -2 * 20 * std::log10(191.0 / 64), 0.05},
      {"portamento up stops at period 113 (1962 Hz here), an octave and more below where it would go",
       {{{226, 1, 1, 0x40}}, {{0, 0, 1, 0x40}}, {{0, 0, 1, 0x40}}}, 20,
       [](const Frames& f) { return f.Cents(RowMiddle(2), RowEnd(2)); },
       1200 * std::log2(3546895.0 / 113 / 16 / C5_HERTZ), 1},
      {"vibrato leaves the first tick of a row at the note's pitch (row 1 of 44F then 400)",
       {{{428, 1, 4, 0x4F}}, {{0, 0, 4, 0}}, {{0, 0, 4, 0}}}, 20,
       [](const Frames& f) { return f.Cents(ROW + 100, ROW + TICK - 100); }, palC2, 1},
      {"F00 is no effect (not speed 0): a note on row 3 starts at tick 18",
       {{{0, 0, 0xF, 0}}, {}, {}, {{428, 1, 0, 0}}}, 40,
       [](const Frames& f) { return std::floor(f.FirstSound(0) / double(TICK)); }, 18, 0},
      {"3xx naming another sample takes that sample's volume (16: -12 dB), the playing sample goes on",
       {{{428, 1, 0, 0}}, {}, {{381, 2, 3, 0x10}}}, 20,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(2)) - f.Mono(RowMiddle(0), RowEnd(0)); },
       20 * std::log10(16.0 / 64), 0.1, 16},
      {"A00, 500 and 600 slide nothing (no memory): rows 1 to 3 stay at the 44 that A04 left",
       {{{428, 1, 0xA, 0x04}}, {{0, 0, 0xA, 0}}, {{0, 0, 5, 0}}, {{0, 0, 6, 0}}}, 30,
       [](const Frames& f) { return f.Mono(RowMiddle(3), RowEnd(3)) - f.Mono(RowMiddle(1), RowEnd(1)); }, 0, 0.05},
      {"100 slides nothing (no memory): row 2 keeps the pitch 104 reached on row 1",
       {{{428, 1, 0, 0}}, {{0, 0, 1, 0x04}}, {{0, 0, 1, 0}}}, 20,
       [](const Frames& f) { return f.Cents(RowMiddle(2), RowEnd(2)); }, 1200 * std::log2(428.0 / 408) + palC2, 1},
      {"EA0 slides nothing (no memory): row 2 keeps the 36 that C20 then EA4 set",
       {{{428, 1, 0xC, 32}}, {{0, 0, 0xE, 0xA4}}, {{0, 0, 0xE, 0xA0}}}, 20,
       [](const Frames& f) { return f.Mono(RowMiddle(2), RowEnd(2)) - f.Mono(RowMiddle(0), RowEnd(0)); },
       20 * std::log10(36.0 / 32), 0.05},
  };
  // Every case shares one looped 8-bit sine sample at the sample's default volume. A second copy
  // is added only when secondSampleVolume asks for one.
  for (const ModCase& c : cases) {
    ModwSong song;
    song.orders = {0};
    ModwSample sample;
    sample.data = Sine8(16);
    sample.loopLength = static_cast<uint32_t>(sample.data.size());
    song.samples = {sample};
    if (c.secondSampleVolume != 0) {
      song.samples.push_back(sample);
      song.samples.back().volume = c.secondSampleVolume;
    }
    for (size_t r = 0; r < c.rows.size(); ++r) {
      // Each listed cell goes into pattern 0 at its row and channel. Empty rows and channels keep
      // their default cells.
      for (size_t ch = 0; ch < c.rows[r].size(); ++ch) ModwCellAt(song, 0, static_cast<int>(r), static_cast<int>(ch)) = c.rows[r][ch];
    }
    ModwCellAt(song, 0, 63, 0);
    const std::vector<int16_t> pcm = Render(WriteMod(song), XM_PLAYBACK_TRACKER, c.chunks);
    // Only the tracker rules are rendered, against the single value the Amiga gives.
    EXPECT_NEAR(c.measure(Frames{pcm}), c.expected, c.tolerance) << c.behaviour;
  }
}

}  // namespace
