// xmrender: where a play-through ends, the WAV header, and the command line itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/memory_song.h"
#include "xm_records.h"
#include "xmplayer/xmplayer.h"
#include "tools/xmrender/wav_header.h"
#include "tools/xmwriter/xm_writer.h"

using namespace xm;

#ifndef XMRENDER_PATH
#error "XMRENDER_PATH must name the xmrender executable"
#endif

namespace {

// A sequencer in miniature, moving order and row as the real one does (Bxx on an order's
// last row, natural end to the restart position): 4 rows of 2 ticks of 10 frames, so
// every order lasts 80 frames.
struct FakeSong {
  int16_t songLength;
  int16_t restartPosition;
  int jumpTo[8];  // -1: none
} fakeSong;

void FakeSequencerTick(Module* module) {
  constexpr int ROWS = 4;
  module->samplesPerTick = 10;
  if (module->tick == 0) {
    if (module->nextOrder >= 0) module->order = module->nextOrder;
    if (module->nextRow >= 0) module->row = module->nextRow;
    module->nextOrder = -1;
    module->nextRow = -1;
    if (module->row == ROWS - 1 && fakeSong.jumpTo[module->order] >= 0) {
      module->nextOrder = fakeSong.jumpTo[module->order];
      module->nextRow = 0;
    }
    if (module->nextRow == -1) {
      module->nextRow = module->row + 1;
      if (module->nextRow >= ROWS) {
        module->nextOrder = module->order + 1 >= fakeSong.songLength ? fakeSong.restartPosition : module->order + 1;
        module->nextRow = 0;
      }
    }
  }
  module->tick = (module->tick + 1) % 2;
}

TEST(PlayThrough, EndsAtTheFirstStepPastTheLastEntryOrBackToAPlayedOrder) {
  struct Case {
    const char* what;
    FakeSong song;
    int64_t endFrame;
  };
  const Case cases[] = {
      {"three orders, back to 0", {3, 0, {-1, -1, -1, -1, -1, -1, -1, -1}}, 240},
      {"restart position 1", {3, 1, {-1, -1, -1, -1, -1, -1, -1, -1}}, 240},
      {"one order repeating", {1, 0, {-1, -1, -1, -1, -1, -1, -1, -1}}, 80},
      // 0, 1 -> 3 (order 2 skipped), then past the last entry to restart 2: never played,
      // but the song has gone round.
      {"restart into an unplayed order", {4, 2, {-1, 3, -1, -1, -1, -1, -1, -1}}, 240},
      // 0, 1 -> 3 -> 2 (jumps back to an unplayed order play on), then 3 again.
      {"jump back to an unplayed order", {4, 0, {-1, 3, -1, 2, -1, -1, -1, -1}}, 320},
      {"jump to the current order", {3, 0, {0, -1, -1, -1, -1, -1, -1, -1}}, 80},
  };
  for (const Case& c : cases) {
    fakeSong = c.song;
    Module module{};
    module.songLength = c.song.songLength;
    module.restartPosition = c.song.restartPosition;
    module.nextOrder = -1;
    module.nextRow = -1;
    module.tickHandler = FakeSequencerTick;
    EXPECT_EQ(XmMeasurePlayThrough(HandleOf(&module), 100000), c.endFrame) << c.what;
  }
  // A limit ends a song that would go on longer.
  fakeSong = {3, 0, {-1, -1, -1, -1, -1, -1, -1, -1}};
  Module module{};
  module.songLength = 3;
  module.nextOrder = -1;
  module.nextRow = -1;
  module.tickHandler = FakeSequencerTick;
  EXPECT_EQ(XmMeasurePlayThrough(HandleOf(&module), 100), 100);
}

TEST(WavHeader, IsTheCanonical44Bytes) {
  uint8_t header[WAV_HEADER_BYTES];
  MakeWavHeader(header, 3536 * 3, 44100);
  const uint8_t expected[WAV_HEADER_BYTES] = {
      'R', 'I', 'F', 'F', 0x94, 0x29, 0x00, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
      16,  0,   0,   0,   1,    0,    2,    0,    0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00,
      4,   0,   16,  0,   'd',  'a',  't',  'a',  0x70, 0x29, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(header, expected, WAV_HEADER_BYTES), 0);
}

// Runs xmrender with `arguments` (shell words); returns its exit code and its output.
struct CommandRun {
  int exitCode;
  std::string standardError;
};

std::string TempPath(const std::string& name) { return "xmrender-test-" + std::to_string(getpid()) + "-" + name; }

CommandRun RunXmrender(const std::string& arguments, const std::string& standardOutput = "/dev/null") {
  std::string errorPath = TempPath("stderr");
  std::string command = std::string(XMRENDER_PATH) + " " + arguments + " > " + standardOutput + " 2> " + errorPath;
  int status = std::system(command.c_str());
  std::vector<uint8_t> error = ReadFileBytes(errorPath);
  std::remove(errorPath.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(error.begin(), error.end())};
}

int LineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(XmrenderCommand, BadArgumentsGiveUsageAndExitCode2) {
  for (const char* arguments : {"", "only.xm", "a.xm b.wav c", "--chunks 0 a.xm b.wav", "--chunks x a.xm b.wav",
                                "--seconds -1 a.xm b.wav", "--seconds 2 --chunks 3 a.xm b.wav",
                                "--frobnicate a.xm b.wav", "-q a.xm b.wav", "a.xm b.wav --reports",
                                "--chunks 99999999999 a.xm b.wav", "--start 256 a.xm b.wav", "--start -1 a.xm b.wav",
                                "--start x a.xm b.wav", "--start 1 --start 2 a.xm b.wav"}) {
    CommandRun run = RunXmrender(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_NE(run.standardError.find("usage: xmrender"), std::string::npos) << arguments;
  }
}

TEST(XmrenderCommand, AnUnreadableOrUnloadableFileGivesOneLineAndExitCode1) {
  std::string garbage = TempPath("garbage.xm");
  FILE* file = std::fopen(garbage.c_str(), "wb");
  std::fputs("not a song at all", file);
  std::fclose(file);
  std::string output = TempPath("never.wav");
  for (const std::string& input : {std::string("/no/such/song.xm"), garbage}) {
    CommandRun run = RunXmrender(input + " " + output);
    EXPECT_EQ(run.exitCode, 1) << input;
    EXPECT_EQ(LineCount(run.standardError), 1) << run.standardError;
    EXPECT_EQ(run.standardError.rfind("xmrender: ", 0), 0u) << run.standardError;
    EXPECT_NE(run.standardError.find(input), std::string::npos) << run.standardError;
  }
  std::remove(garbage.c_str());
  std::remove(output.c_str());
}

// A song of one order: 4 rows at speed 6 and 125 BPM, 24 ticks of 882 frames. With
// `orders` 2, a second order of another note follows.
std::string WriteOneOrderSong(int orders = 1) {
  XmwSong song;
  song.channels = 2;
  for (int order = 0; order < orders; ++order) {
    song.orders.push_back(static_cast<uint8_t>(order));
    XmwPattern pattern;
    pattern.rows = 4;
    XmwCellAt(pattern, song.channels, 0, 0) = XmwCell{static_cast<uint8_t>(49 + 7 * order), 1, 0, 0, 0};
    song.patterns.push_back(pattern);
  }
  XmwInstrument instrument;
  XmwSample sample;
  for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<int16_t>(i % 16 < 8 ? 60 : -60));
  sample.loop = XMW_LOOP_FORWARD;
  sample.loopStart = 0;
  sample.loopLength = 64;
  instrument.samples.push_back(sample);
  song.instruments.push_back(instrument);
  std::vector<uint8_t> bytes = WriteXm(song);
  std::string path = TempPath("song.xm");
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

TEST(XmrenderCommand, WritesChunksSecondsOrOnePlayThrough) {
  std::string song = WriteOneOrderSong();
  std::string wav = TempPath("out.wav");
  std::string reports = TempPath("reports.txt");

  CommandRun run = RunXmrender("--chunks 3 --reports " + reports + " " + song + " " + wav);
  ASSERT_EQ(run.exitCode, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");  // no progress bar when standard error is no terminal
  std::vector<uint8_t> chunks = ReadFileBytes(wav);
  ASSERT_EQ(chunks.size(), 44u + 3u * 3536u);
  uint8_t header[WAV_HEADER_BYTES];
  MakeWavHeader(header, 3 * 3536, 44100);
  EXPECT_EQ(std::memcmp(chunks.data(), header, WAV_HEADER_BYTES), 0);
  std::vector<uint8_t> lines = ReadFileBytes(reports);
  EXPECT_EQ(std::string(lines.begin(), lines.end()), "0 0 0 20\n1 0 0 40\n2 0 0 60\n");

  // The same to standard output.
  std::string piped = TempPath("piped.wav");
  ASSERT_EQ(RunXmrender("--chunks 3 " + song + " -", piped).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(piped), chunks);

  // One second: the 50 chunks that cover 44,100 frames.
  ASSERT_EQ(RunXmrender("--seconds 1 " + song + " " + wav).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(wav).size(), 44u + 50u * 3536u);

  // One play-through: the pattern's 24 ticks, the last chunk cut where the song repeats,
  // and the same frames the chunked render gave.
  ASSERT_EQ(RunXmrender("--reports " + reports + " " + song + " -", piped).exitCode, 0);
  std::vector<uint8_t> whole = ReadFileBytes(piped);
  ASSERT_EQ(whole.size(), 44u + 24u * 882u * 4u);
  ASSERT_EQ(RunXmrender("--chunks 24 " + song + " " + wav).exitCode, 0);
  std::vector<uint8_t> longer = ReadFileBytes(wav);
  EXPECT_TRUE(std::equal(whole.begin() + 44, whole.end(), longer.begin() + 44));
  std::vector<uint8_t> reportLines = ReadFileBytes(reports);
  EXPECT_EQ(LineCount(std::string(reportLines.begin(), reportLines.end())), 24);  // 23.9 chunks
  // To a file the play-through is found during the one render, and the header written last;
  // standard output gets its length from a pass over the ticks first. Both give the same bytes.
  std::string onePassReports = TempPath("one-pass-reports.txt");
  ASSERT_EQ(RunXmrender("--reports " + onePassReports + " " + song + " " + wav).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(wav), whole);
  EXPECT_EQ(ReadFileBytes(onePassReports), reportLines);
  std::remove(onePassReports.c_str());

  for (const std::string& path : {song, wav, reports, piped}) std::remove(path.c_str());
}

// By default a render is a tracker-playback player's; --classic makes it a classic one's.
TEST(XmrenderCommand, PlaysByTheTrackerRulesUnlessToldClassic) {
  const std::string song = WriteOneOrderSong();
  const std::vector<uint8_t> bytes = ReadFileBytes(song);
  std::vector<uint8_t> renders[2];
  const XmPlayback playbacks[2] = {XM_PLAYBACK_TRACKER, XM_PLAYBACK_CLASSIC};
  for (int which = 0; which < 2; ++which) {
    const std::string wav = TempPath("rules.wav");
    ASSERT_EQ(RunXmrender(std::string(which == 1 ? "--classic " : "") + "--chunks 3 " + song + " " + wav).exitCode, 0);
    renders[which] = ReadFileBytes(wav);
    std::remove(wav.c_str());
    ASSERT_EQ(renders[which].size(), 44u + 3u * 3536u);
    XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
    XmPlayerConfig config;
    XM_INIT_RECORD(config);
    config.deviceKind = XM_DEVICE_NONE;
    config.playback = playbacks[which];
    XmPlayer* player = nullptr;
    ASSERT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_OK);
    ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
    for (int k = 0; k < 3; ++k) {
      int16_t chunk[884 * 2];
      ASSERT_EQ(XmPlayerRenderChunk(player, chunk, XmPlayerChunkFrames(nullptr), nullptr), XM_OK);
      EXPECT_EQ(std::memcmp(renders[which].data() + 44 + k * 3536, chunk, sizeof chunk), 0) << which << " chunk " << k;
    }
    XmPlayerDestroy(player);
    XmFreeModule(module);
  }
  // Volume 64 at the centre: the tracker's fine gains give the left side 63.5 of 255, the classic 63.
  EXPECT_NE(renders[0], renders[1]);
  std::remove(song.c_str());
}

// --start renders as a player started at that entry: its chunks, its reports, and one
// play-through from there.
TEST(XmrenderCommand, StartsAtAnOrderEntry) {
  std::string song = WriteOneOrderSong(2);
  std::string wav = TempPath("start.wav");
  std::string reports = TempPath("start-reports.txt");
  ASSERT_EQ(RunXmrender("--start 1 --chunks 3 --reports " + reports + " " + song + " " + wav).exitCode, 0);
  std::vector<uint8_t> lines = ReadFileBytes(reports);
  EXPECT_EQ(std::string(lines.begin(), lines.end()), "0 1 0 20\n1 1 0 40\n2 1 0 60\n");
  std::vector<uint8_t> rendered = ReadFileBytes(wav);
  ASSERT_EQ(rendered.size(), 44u + 3u * 3536u);
  const std::vector<uint8_t> bytes = ReadFileBytes(song);
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  XmPlayer* player = XmPlayerCreate(XM_DEVICE_NONE);
  ASSERT_EQ(XmPlayerStartAt(player, module, 1), XM_OK);
  for (int k = 0; k < 3; ++k) {
    int16_t chunk[884 * 2];
    ASSERT_EQ(XmPlayerRenderChunk(player, chunk, XmPlayerChunkFrames(nullptr), nullptr), XM_OK);
    EXPECT_EQ(std::memcmp(rendered.data() + 44 + k * 3536, chunk, sizeof chunk), 0) << "chunk " << k;
  }
  XmPlayerDestroy(player);
  XmFreeModule(module);

  // One play-through from entry 1: its last order alone, the same to a file and to a stream
  // (measured ahead from the entry).
  ASSERT_EQ(RunXmrender("--start=1 " + song + " " + wav).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(wav).size(), 44u + 24u * 882u * 4u);
  const std::string streamed = TempPath("start-streamed.wav");
  ASSERT_EQ(RunXmrender("--start 1 " + song + " -", streamed).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(streamed), ReadFileBytes(wav));

  // An entry past the song's end.
  CommandRun run = RunXmrender("--start 2 --chunks 1 " + song + " " + wav, TempPath("never.wav"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(LineCount(run.standardError), 1) << run.standardError;
  for (const std::string& path : {song, wav, reports, streamed, TempPath("never.wav")}) std::remove(path.c_str());
}

}  // namespace

namespace {

std::vector<float> FloatFrames(const std::vector<uint8_t>& wav) {
  std::vector<float> values((wav.size() - WAV_HEADER_BYTES) / 4);
  std::memcpy(values.data(), wav.data() + WAV_HEADER_BYTES, values.size() * 4);
  return values;
}

TEST(XmrenderCommand, RateFormatGainMutesStemsSeekAndRepeat) {
  for (const char* arguments : {"--rate 7999 a.xm b.wav", "--format s8 a.xm b.wav", "--gain 30 a.xm b.wav",
                                "--mute 0 a.xm b.wav", "--mute 1,33 a.xm b.wav", "--seek -1 a.xm b.wav",
                                "--repeat -1 a.xm b.wav", "--stems= a.xm b.wav"}) {
    CommandRun run = RunXmrender(arguments);
    EXPECT_EQ(run.exitCode, 2) << arguments;
    EXPECT_NE(run.standardError.find("usage: xmrender"), std::string::npos) << arguments;
  }
  const std::string song = WriteOneOrderSong(2);
  const std::string wav = TempPath("host.wav");
  const std::string stems = TempPath("stems");

  // Any rate: chunks of (rate x 20 / 1000 + 3) & ~3 frames, the rate in the header.
  ASSERT_EQ(RunXmrender("--rate 48000 --chunks 3 " + song + " " + wav).exitCode, 0);
  std::vector<uint8_t> bytes = ReadFileBytes(wav);
  ASSERT_EQ(bytes.size(), 44u + 3u * 960u * 4u);
  EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 48000);

  // A seek gives the frames the whole render has there.
  ASSERT_EQ(RunXmrender("--chunks 10 " + song + " " + wav).exitCode, 0);
  const std::vector<uint8_t> whole = ReadFileBytes(wav);
  ASSERT_EQ(RunXmrender("--seek 0.1 --chunks 2 " + song + " " + wav).exitCode, 0);
  bytes = ReadFileBytes(wav);
  ASSERT_EQ(bytes.size(), 44u + 2u * 3536u);
  EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), whole.begin() + 44 + 4410 * 4));

  // Float stems, one per channel, add up to the louder float mix; all muted is silence.
  ASSERT_EQ(RunXmrender("--format f32 --gain 6 --seek 0.05 --stems " + stems + " " + song + " " + wav).exitCode, 0);
  bytes = ReadFileBytes(wav);
  EXPECT_EQ(bytes[20], 3);  // IEEE float
  const std::vector<float> mix = FloatFrames(bytes);
  const std::vector<float> first = FloatFrames(ReadFileBytes(stems + "/1.wav"));
  const std::vector<float> second = FloatFrames(ReadFileBytes(stems + "/2.wav"));
  ASSERT_EQ(first.size(), mix.size());
  ASSERT_EQ(second.size(), mix.size());
  float loudest = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    ASSERT_NEAR(first[i] + second[i], mix[i], 1e-6f) << i;
    loudest = std::max(loudest, std::fabs(mix[i]));
  }
  EXPECT_GT(loudest, 0.0f);
  ASSERT_EQ(RunXmrender("--mute 1,2 --chunks 5 " + song + " " + wav).exitCode, 0);
  bytes = ReadFileBytes(wav);
  EXPECT_TRUE(std::all_of(bytes.begin() + 44, bytes.end(), [](uint8_t b) { return b == 0; }));

  // Two more play-throughs: three times the one.
  ASSERT_EQ(RunXmrender(song + " " + wav).exitCode, 0);
  const size_t once = ReadFileBytes(wav).size() - 44;
  ASSERT_EQ(RunXmrender("--repeat 2 " + song + " " + wav).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(wav).size() - 44, 3 * once);
  EXPECT_NE(RunXmrender("--repeat 2 " + song + " -").exitCode, 0);

  for (const std::string& path : {song, wav, stems + "/1.wav", stems + "/2.wav", stems}) std::remove(path.c_str());
}

}  // namespace
