// Golden renders: two small songs that between them use every effect and volume-column
// command (golden_songs.cpp), rendered offline from the start exactly as the device would
// get them. The SHA-256 of each whole render is pinned below. golden_NAME.expected pins every
// chunk (`chunk order row timeMs sha256`, as the conformance files) and golden_NAME.frames
// holds one byte per frame, (31 x left + right) mod 251, so that a change shows the first
// chunk and the first frame it touches. After a change that is meant to change the sound,
// run with XM_GOLDEN_UPDATE=1 to rewrite both files and print the new hashes.
//
// The renders are also checked against small calculations made here from the rules, on the
// channel and voice state that each tick leaves: the regression pin is only worth having if
// what it pins is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/default_player.h"
#include "mixer/voice.h"
#include "output/offline_render.h"
#include "replayer/channel.h"
#include "replayer/sequencer.h"
#include "tests/replayer/golden_songs.h"
#include "tests/support/memory_song.h"
#include "tests/support/sha256.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

#ifndef XM_GOLDEN_DIR
#error "XM_GOLDEN_DIR must name the folder of the golden files"
#endif

namespace {

// The pinned renders.
const char* const LINEAR_SHA256 = "7e0384ec01dbfb2e8fc7e8de911badd02ad557cf2425d2f41792b5c509706519";
const char* const AMIGA_SHA256 = "d56c2419993dd34f618eb4fe631e225c5a2881252a24afd0f10200b1167ccacc";
constexpr int LINEAR_CHUNKS = 300;  // through the song and into its restart at order 1
constexpr int AMIGA_CHUNKS = 190;   // through the song and into its restart at order 0

constexpr int CHUNK_FRAMES = 884;
constexpr int RATE = 44100;

// The state a tick leaves once its voice updates are done.
struct TickState {
  int64_t firstFrame;  // the tick's first output frame
  int32_t order, row, tick, speed, samplesPerTick, globalVolume;
  Channel channels[MAX_CHANNELS];
  Voice voices[MAX_CHANNELS];  // each channel's current voice
};

struct GoldenRender {
  XmwSong song;
  std::vector<int16_t> pcm;
  std::vector<PositionReport> reports;
  std::vector<TickState> ticks;

  // The state after tick `tick` of the `pass`th time the row is played.
  const TickState& At(int32_t order, int32_t row, int32_t tick, int pass = 0) const {
    for (const TickState& state : ticks) {
      if (state.order == order && state.row == row && state.tick == tick && pass-- == 0) return state;
    }
    ADD_FAILURE() << "order " << order << " row " << row << " tick " << tick << " is not rendered";
    return ticks.front();
  }
  size_t IndexOf(const TickState& state) const { return static_cast<size_t>(&state - ticks.data()); }
};

std::vector<TickState>* recordedTicks = nullptr;
int64_t recordedFrames = 0;

// The loader's tick handler, watched.
void RecordingTick(Module* module) {
  int32_t tick = module->tick;
  PlayerTick(module);
  TickState state;
  state.firstFrame = recordedFrames;
  state.order = module->order;
  state.row = module->row;
  state.tick = tick;
  state.speed = module->speed;
  state.samplesPerTick = module->samplesPerTick;
  state.globalVolume = module->globalVolume;
  for (int c = 0; c < MAX_CHANNELS; ++c) {
    state.channels[c] = channelTable[c];
    state.voices[c] = channelTable[c].voice ? *channelTable[c].voice : Voice{};
  }
  recordedTicks->push_back(state);
  recordedFrames += module->samplesPerTick;
}

// Writes the song to XM bytes, loads them and renders `chunks` chunks.
bool Render(XmwSong song, int chunks, GoldenRender* render) {
  render->song = std::move(song);
  Module* module = LoadXmBytes(WriteXm(render->song));
  if (module == nullptr) return false;
  module->tickHandler = RecordingTick;
  recordedTicks = &render->ticks;
  recordedFrames = 0;
  bool ok = OfflineStart(DefaultPlayer(), module) && OfflineChunkFrames(DefaultPlayer()) == CHUNK_FRAMES;
  std::vector<int16_t> chunk(CHUNK_FRAMES * 2);
  for (int k = 0; ok && k < chunks; ++k) {
    PositionReport report{};
    ok = OfflineNextChunk(DefaultPlayer(), chunk.data(), &report);
    render->pcm.insert(render->pcm.end(), chunk.begin(), chunk.end());
    render->reports.push_back(report);
  }
  OfflineStop(DefaultPlayer());
  XmFreeModule(module);
  recordedTicks = nullptr;
  return ok;
}

std::vector<uint8_t> LittleEndian(const int16_t* samples, size_t count) {
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  return bytes;
}

std::vector<std::string> ChunkLines(const GoldenRender& render) {
  std::vector<std::string> lines;
  for (size_t k = 0; k < render.reports.size(); ++k) {
    std::vector<uint8_t> bytes = LittleEndian(render.pcm.data() + k * CHUNK_FRAMES * 2, CHUNK_FRAMES * 2);
    std::ostringstream line;
    line << k << ' ' << unsigned{render.reports[k].order} << ' ' << unsigned{render.reports[k].row} << ' '
         << render.reports[k].timeMs << ' ' << Sha256Hex(bytes.data(), bytes.size());
    lines.push_back(line.str());
  }
  return lines;
}

// One byte per frame: a change of either sample by less than 251 always changes it.
std::vector<uint8_t> FrameFingerprints(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> prints(pcm.size() / 2);
  for (size_t f = 0; f < prints.size(); ++f) {
    int32_t mix = 31 * int32_t{pcm[2 * f]} + pcm[2 * f + 1];
    prints[f] = static_cast<uint8_t>(((mix % 251) + 251) % 251);
  }
  return prints;
}

std::string GoldenPath(const std::string& name, const std::string& extension) {
  return std::string(XM_GOLDEN_DIR) + "/golden_" + name + extension;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

bool UpdateRequested() {
  const char* value = std::getenv("XM_GOLDEN_UPDATE");
  return value != nullptr && value[0] != '\0' && value[0] != '0';
}

// Where the render first leaves the pinned fingerprints.
std::string FirstDifferingFrame(const std::string& name, const GoldenRender& render) {
  std::vector<uint8_t> pinned = ReadFileBytes(GoldenPath(name, ".frames"));
  std::vector<uint8_t> prints = FrameFingerprints(render.pcm);
  size_t frames = std::min(pinned.size(), prints.size());
  for (size_t f = 0; f < frames; ++f) {
    if (pinned[f] == prints[f]) continue;
    const TickState* tick = &render.ticks.front();
    for (const TickState& state : render.ticks) {
      if (state.firstFrame <= static_cast<int64_t>(f)) tick = &state;
    }
    std::ostringstream text;
    text << "first differing frame " << f << " (chunk " << f / CHUNK_FRAMES << ", frame " << f % CHUNK_FRAMES
         << "; order " << tick->order << " row " << tick->row << " tick " << tick->tick << ", "
         << f - tick->firstFrame << " frames into the tick): rendered " << render.pcm[2 * f] << ", "
         << render.pcm[2 * f + 1];
    return text.str();
  }
  return "the fingerprints of " + std::to_string(frames) + " frames agree (" + std::to_string(pinned.size()) +
         " pinned)";
}

// Compares the render with the pinned hash and chunks; explains the first difference.
void CheckGolden(const std::string& name, const GoldenRender& render, const std::string& pinnedHash) {
  std::vector<std::string> lines = ChunkLines(render);
  std::vector<uint8_t> pcmBytes = LittleEndian(render.pcm.data(), render.pcm.size());
  std::string hash = Sha256Hex(pcmBytes.data(), pcmBytes.size());
  if (UpdateRequested()) {
    std::ofstream expected(GoldenPath(name, ".expected"));
    for (const std::string& line : lines) expected << line << '\n';
    std::vector<uint8_t> prints = FrameFingerprints(render.pcm);
    std::ofstream frames(GoldenPath(name, ".frames"), std::ios::binary);
    frames.write(reinterpret_cast<const char*>(prints.data()), static_cast<std::streamsize>(prints.size()));
    std::printf("golden %s: %s\n", name.c_str(), hash.c_str());
    return;
  }
  std::vector<std::string> expected = ReadLines(GoldenPath(name, ".expected"));
  size_t k = 0;
  while (k < lines.size() && k < expected.size() && lines[k] == expected[k]) ++k;
  bool chunksAgree = k == lines.size() && expected.size() == lines.size();
  if (hash == pinnedHash && chunksAgree) return;

  std::ostringstream why;
  why << "golden " << name << ": the render's SHA-256 is " << hash << ", pinned " << pinnedHash;
  if (k < lines.size() && k < expected.size()) {
    why << "\n  first differing chunk " << k << "\n  expected: " << expected[k] << "\n  rendered: " << lines[k]
        << "\n  " << FirstDifferingFrame(name, render);
  } else {
    why << "\n  " << GoldenPath(name, ".expected") << " holds " << expected.size() << " chunks, " << lines.size()
        << " rendered";
  }
  ADD_FAILURE() << why.str();
}

class GoldenRenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    linear = new GoldenRender;
    amiga = new GoldenRender;
    rendered = Render(GoldenLinearSong(), LINEAR_CHUNKS, linear) && Render(GoldenAmigaSong(), AMIGA_CHUNKS, amiga);
  }
  static void TearDownTestSuite() {
    delete linear;
    delete amiga;
  }
  void SetUp() override { ASSERT_TRUE(rendered) << "a golden song does not load or render"; }

  static GoldenRender* linear;
  static GoldenRender* amiga;
  static bool rendered;
};

GoldenRender* GoldenRenderTest::linear = nullptr;
GoldenRender* GoldenRenderTest::amiga = nullptr;
bool GoldenRenderTest::rendered = false;

TEST_F(GoldenRenderTest, LinearMatchesThePinnedRender) { CheckGolden("linear", *linear, LINEAR_SHA256); }

TEST_F(GoldenRenderTest, AmigaMatchesThePinnedRender) { CheckGolden("amiga", *amiga, AMIGA_SHA256); }

// What the played rows of a render use, as names: "4xy", "E9y", "X2y", "vol Dx", ...
std::set<std::string> PlayedFeatures(const GoldenRender& render) {
  static const char* const letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::set<std::string> features;
  const XmwSong& song = render.song;
  for (const TickState& state : render.ticks) {
    if (state.tick != 0) continue;
    const XmwPattern& pattern = song.patterns[song.orders[static_cast<size_t>(state.order)]];
    for (int c = 0; c < song.channels; ++c) {
      const XmwCell& cell = pattern.cells[static_cast<size_t>(state.row) * song.channels + c];
      std::string effect(1, letters[cell.effect % 36]);
      if (cell.effect == 0 && cell.param != 0) features.insert("0xy");
      if (cell.effect == 14 || cell.effect == 33) {
        features.insert(effect + letters[cell.param >> 4] + "y");
      } else if (cell.effect == 15) {
        features.insert(cell.param < 32 ? "F speed" : "F tempo");
      } else if (cell.effect != 0) {
        features.insert(effect + "xx");
      }
      if (cell.volume >= 0x10 && cell.volume <= 0x50) features.insert("vol set");
      if (cell.volume >= 0x60) features.insert(std::string("vol ") + letters[cell.volume >> 4] + "x");
    }
  }
  return features;
}

TEST_F(GoldenRenderTest, SongsUseEveryEffectAndColumnCommand) {
  std::set<std::string> used = PlayedFeatures(*linear);
  std::set<std::string> amigaUsed = PlayedFeatures(*amiga);
  EXPECT_TRUE(used.count("0xy") && amigaUsed.count("0xy")) << "an arpeggio in each period system";
  used.insert(amigaUsed.begin(), amigaUsed.end());
  for (const char* feature :
       {"1xx", "2xx", "3xx", "4xx", "5xx", "6xx", "7xx", "8xx", "9xx", "Axx", "Bxx", "Cxx", "Dxx", "E1y", "E2y",
        "E3y", "E4y", "E5y", "E6y", "E7y", "E8y", "E9y", "EAy", "EBy", "ECy", "EDy", "EEy", "F speed", "F tempo",
        "Gxx", "Hxx", "Kxx", "Lxx", "Pxx", "Rxx", "Txx", "X1y", "X2y", "vol set", "vol 6x", "vol 7x", "vol 8x",
        "vol 9x", "vol Ax", "vol Bx", "vol Cx", "vol Dx", "vol Ex", "vol Fx"}) {
    EXPECT_TRUE(used.count(feature)) << feature << " is not played";
  }

  bool volumeSustain = false, volumeLoop = false, panningSustain = false, panningLoop = false, fadeout = false;
  bool forward = false, pingPong = false, eightBit = false, sixteenBit = false;
  std::set<int> vibratoTypes;
  for (const XmwSong* song : {&linear->song, &amiga->song}) {
    for (const XmwInstrument& instrument : song->instruments) {
      volumeSustain |= (instrument.volumeType & 3) == 3;
      volumeLoop |= (instrument.volumeType & 5) == 5;
      panningSustain |= (instrument.panningType & 3) == 3;
      panningLoop |= (instrument.panningType & 5) == 5;
      fadeout |= instrument.fadeout != 0;
      if (instrument.vibratoDepth != 0) vibratoTypes.insert(instrument.vibratoType);
      for (const XmwSample& sample : instrument.samples) {
        forward |= sample.loop == XMW_LOOP_FORWARD;
        pingPong |= sample.loop == XMW_LOOP_PINGPONG;
        (sample.sixteenBit ? sixteenBit : eightBit) = true;
      }
    }
  }
  EXPECT_TRUE(volumeSustain && volumeLoop && panningSustain && panningLoop && fadeout);
  EXPECT_TRUE(forward && pingPong && eightBit && sixteenBit);
  EXPECT_EQ(vibratoTypes, (std::set<int>{0, 1, 2, 3}));
}

// Frames per tick at a tempo, from the definition: 2.5 / bpm seconds, rounded half up.
int32_t FramesPerTick(int bpm) { return static_cast<int32_t>(std::floor(RATE * 2.5 / bpm + 0.5)); }

TEST_F(GoldenRenderTest, RowsFollowJumpsBreaksLoopsAndDelays) {
  // Order 0 straight; order 1 loops rows 2..4 once and breaks to row 4 of order 2, whose
  // row 8 jumps (lower channel) and breaks (higher channel) to row 2 of order 3; speed 0 at
  // its end; then the restart position, order 1.
  std::vector<std::pair<int, int>> expected;
  for (int row = 0; row < 16; ++row) expected.push_back({0, row});
  for (int row : {0, 1, 2, 3, 4, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) expected.push_back({1, row});
  for (int row = 4; row <= 8; ++row) expected.push_back({2, row});
  for (int row = 2; row < 16; ++row) expected.push_back({3, row});
  expected.push_back({1, 0});
  std::vector<std::pair<int, int>> played;
  std::vector<int> ticksOfRow;
  for (const TickState& state : linear->ticks) {
    if (state.tick == 0) {
      played.push_back({state.order, state.row});
      ticksOfRow.push_back(0);
    }
    ticksOfRow.back() += 1;
  }
  played.resize(std::min(played.size(), expected.size()));
  EXPECT_EQ(played, expected);

  // EE1 at speed 4 makes 8 ticks; EE2 and EE1 in one row: the higher channel's EE1 counts;
  // speed 0 makes one-tick rows.
  EXPECT_EQ(ticksOfRow[16 + 8], 8);
  EXPECT_EQ(ticksOfRow[16 + 16 + 5 + 10], 12);
  EXPECT_EQ(ticksOfRow[16 + 16 + 5 + 12], 1);
  EXPECT_EQ(ticksOfRow[16 + 16 + 5 + 13], 1);

  // Where order 2 begins: 16 rows of 6 ticks at 125 BPM; order 1 at speed 4 (125 BPM for
  // its first row, 150 from F96), 8 rows and the delayed one at 150, 2 rows of 5 ticks at
  // 150, then 5 rows of 5 ticks at 125 again.
  int64_t start = 96 * FramesPerTick(125) + 4 * FramesPerTick(125) + (7 * 4 + 8) * FramesPerTick(150) +
                  10 * FramesPerTick(150) + 25 * FramesPerTick(125);
  EXPECT_EQ(linear->At(2, 4, 0).firstFrame, start);
  EXPECT_EQ(FramesPerTick(150), 735);
  // The report of the chunk that holds that frame already shows the new order.
  EXPECT_EQ(linear->reports[static_cast<size_t>(start / CHUNK_FRAMES)].order, 2);
}

// Amiga period of note n with finetune ft, from 13.375 x 2^((132 - n) x c12) in long double,
// with c12 the single-precision number nearest to 1/12 (it makes note 2 24404, not 24403).
int32_t AmigaBase(int n) {
  const long double c12 = 1.0f / 12;
  return static_cast<int32_t>(std::lround(13.375L * std::pow(2.0L, (132 - n) * c12)));
}
int32_t AmigaPeriod(int n, int ft) {
  if (ft >= 0 || n == 0) return AmigaBase(n) - ft * (AmigaBase(n) - AmigaBase(n + 1)) / 128;
  return AmigaBase(n) - ft * (AmigaBase(n - 1) - AmigaBase(n)) / 128;
}

// The 32.32 step of a frequency at 44,100 Hz.
uint64_t Step(int64_t hertz) { return (static_cast<uint64_t>(hertz) << 32) / RATE; }
uint64_t StepOf(const Voice& voice) { return (uint64_t{voice.stepInt} << 32) | voice.stepFrac; }

TEST_F(GoldenRenderTest, AmigaArpeggiosFromThePeriodFormulas) {
  // C-4 037 on the saw (finetune 0, no auto-vibrato): 1712, then 3 and 7 notes up.
  const int32_t periods[3] = {AmigaBase(48), AmigaBase(51), AmigaBase(55)};
  EXPECT_EQ(periods[0], 1712);
  for (int tick = 0; tick < 6; ++tick) {
    const TickState& state = amiga->At(0, 0, tick);
    EXPECT_EQ(StepOf(state.voices[0]), Step(14317056 / periods[tick % 3])) << "tick " << tick;
  }

  // C-1 on the triangle: relative note -12 gives note 0, whose negative finetune (-50) uses
  // the interval to note 1; its auto-vibrato (square, depth 4, rate 32, sweep 3) adds on.
  const int ft = -50;
  EXPECT_EQ(amiga->At(1, 0, 0).channels[1].notePeriod, AmigaPeriod(0, ft));
  EXPECT_EQ(AmigaPeriod(0, ft), 27992);
  for (int k = 0; k < 12; ++k) {
    const TickState& state = amiga->At(1, k / 6, k % 6);
    int tick = k % 6;
    const int arpeggio037[3] = {0, 3, 7};
    int semitones = tick == 0 ? 0 : arpeggio037[tick % 3];
    int32_t arpeggio = AmigaPeriod(semitones, ft) - AmigaPeriod(0, ft);
    int sweep = std::min(k, 3);
    int wave = (32 * k) % 256 < 128 ? 64 : -64;
    int32_t vibrato = static_cast<int32_t>(std::floor(wave * 4 * sweep / 3 / 64.0));
    EXPECT_EQ(state.channels[1].periodDelta, arpeggio + vibrato) << "tick " << k;
  }
}

TEST_F(GoldenRenderTest, EnvelopesSustainLoopAndFadeout) {
  // Lead, order 0: (0,0) (3,64) (10,48) (20,48) ..., sustain at point 2: the straight lines
  // between the points, exact at the points, then held.
  auto line = [](int t) { return t <= 3 ? 64.0 * t / 3 : t <= 10 ? 64.0 - 16.0 * (t - 3) / 7 : 48.0; };
  for (int t = 0; t < 48; ++t) {
    int32_t out = linear->At(0, t / 6, t % 6).channels[0].volEnvOut;
    EXPECT_NEAR(out, line(t), 1.0) << "tick " << t;
    if (t == 0 || t == 3 || t >= 10) {
      EXPECT_EQ(out, line(t)) << "tick " << t;
    }
  }
  // Its key-off (order 0, row 15): the fadeout falls by twice the file's 400 per tick.
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(linear->At(0, 15, t).channels[0].fadeoutVolume, 65536 - 800 * (t + 1)) << "tick " << t;
  }

  // Pad, order 2: it holds at its loop start (40 at tick 14) until the key-off of row 7,
  // then loops 40 -> 56 over 8 ticks, the loop end showing the loop start's value, and fades
  // by 1500 a tick.
  const TickState& keyOff = linear->At(2, 7, 0);
  size_t first = linear->IndexOf(keyOff);
  EXPECT_EQ(linear->ticks[first - 1].channels[1].volEnvOut, 40);
  for (size_t i = 0; i < 12; ++i) {
    const Channel& pad = linear->ticks[first + i].channels[1];
    EXPECT_EQ(pad.volEnvOut, 40 + 2 * static_cast<int>(i % 8)) << "tick " << i << " after the key-off";
    EXPECT_EQ(pad.fadeoutVolume, 65536 - 1500 * static_cast<int>(i + 1)) << "tick " << i << " after the key-off";
  }

  // Bass, order 2: no volume envelope, so its key-off (row 7) silences the voice at once.
  EXPECT_GT(linear->At(2, 6, 5).voices[3].volume, 0);
  EXPECT_EQ(linear->At(2, 7, 0).voices[3].volume, 0);
}

TEST_F(GoldenRenderTest, FinetuneAndSampleOffsets) {
  // Bell, order 0: C-4 on the sample with relative note 12 and finetune -20 has period
  // 7680 - 64 x 60 + 10; E5C on that row gives the next C-4 finetune 12: 7680 - 64 x 60 - 6.
  EXPECT_EQ(linear->At(0, 8, 0).channels[4].notePeriod, 3850);
  const TickState& next = linear->At(0, 9, 0);
  EXPECT_EQ(next.channels[4].notePeriod, 3834);
  // Its step, with the auto-vibrato still at phase 0, is 8363 x 2^((4608 - 3834) / 768) Hz.
  EXPECT_EQ(StepOf(next.voices[4]), Step(std::lround(8363.0 * std::pow(2.0, (4608 - 3834) / 768.0))));

  // Lead, order 1: 903 is past the loop end (512): no new start, the playing voice goes
  // back to frame 0; then 901 starts the next note on the partner voice at frame 256.
  const TickState& before = linear->At(1, 9, 3);
  const TickState& rewind = linear->At(1, 10, 0);
  EXPECT_EQ(rewind.voices[0].index, before.voices[0].index);
  EXPECT_EQ(rewind.voices[0].sample, before.voices[0].sample);
  EXPECT_EQ(rewind.voices[0].posInt, 0);
  EXPECT_NE(before.voices[0].posInt, 0);
  const TickState& offset = linear->At(1, 12, 0);
  EXPECT_EQ(offset.voices[0].index, before.voices[0].index ^ 32);
  EXPECT_EQ(offset.voices[0].posInt, 256);
}

TEST_F(GoldenRenderTest, OutputIsNeitherClippedNorSilent) {
  for (const GoldenRender* render : {linear, amiga}) {
    int32_t peak = 0;
    for (int16_t sample : render->pcm) peak = std::max(peak, std::abs(int32_t{sample}));
    EXPECT_LT(peak, 32767);
    // Every quarter of a second carries sound on both sides.
    const size_t window = RATE / 4;
    for (size_t start = 0; start + window <= render->pcm.size() / 2; start += window) {
      double sum[2] = {0, 0};
      for (size_t f = start; f < start + window; ++f) {
        for (int side = 0; side < 2; ++side) {
          double value = render->pcm[2 * f + side];
          sum[side] += value * value;
        }
      }
      for (int side = 0; side < 2; ++side) {
        EXPECT_GT(std::sqrt(sum[side] / window), 200.0) << "frames " << start << " on side " << side;
      }
    }
  }
}

}  // namespace
