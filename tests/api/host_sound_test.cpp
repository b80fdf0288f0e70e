// What hosts get from a player's sound: any rate, float frames, pulls of any size, the master
// gain and its fades, mutes, channel gains and stems, exact seeks and repeat counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/player.h"
#include "tests/replayer/golden_songs.h"
#include "tests/support/sha256.h"
#include "xmplayer/xmplayer.h"

using namespace xm;

namespace {

// Each call serialises the golden song again and returns fresh bytes.
std::vector<uint8_t> LinearSong() { return WriteXm(GoldenLinearSong()); }
std::vector<uint8_t> AmigaSong() { return WriteXm(GoldenAmigaSong()); }

// A module and an offline player at `rate` that plays it by `playback`'s rules.
struct Offline {
  XmModule* module = nullptr;
  XmPlayer* player = nullptr;
  // A rate of 0 selects the default rate.
  // Rates.TheDefaultRateRendersAsBeforeAndOtherRatesAreRefused shows it renders exactly like
  // 44100.
  Offline(const std::vector<uint8_t>& bytes, int32_t rate = 0, XmPlayback playback = XM_PLAYBACK_TRACKER) {
    module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
    XmPlayerConfig config;
    XM_INIT_RECORD(config);
    // With no device, frames come only from the test's own render calls.
    config.deviceKind = XM_DEVICE_NONE;
    config.rate = rate;
    config.playback = playback;
    // EXPECT is used rather than ASSERT because a constructor cannot return early from the test;
    // Start then reports the failure through its null checks.
    EXPECT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_OK);
  }
  bool Start() { return module && player && XmPlayerStart(player, module) == XM_OK; }
  // The player is destroyed before the module it may still be playing is freed.
  ~Offline() {
    XmPlayerDestroy(player);
    XmFreeModule(module);
  }
};

// `chunks` whole chunks, 16-bit.
std::vector<int16_t> Chunks(XmPlayer* player, int chunks) {
  const int32_t frames = XmPlayerChunkFrames(player);
  // Frames are stereo and interleaved, so each frame takes two samples.
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2 * chunks);
  for (int k = 0; k < chunks; ++k) {
    EXPECT_EQ(XmPlayerRenderChunk(player, pcm.data() + static_cast<size_t>(k) * frames * 2, frames, nullptr), XM_OK);
  }
  return pcm;
}

template <typename T>
std::vector<T> Pull(XmPlayer* player, int64_t frames, XmSampleFormat format) {
  std::vector<T> out(static_cast<size_t>(frames) * 2);
  // Render returns the number of frames written, which must be the whole request here.
  EXPECT_EQ(XmPlayerRender(player, out.data(), static_cast<int32_t>(frames), format), frames);
  return out;
}

std::vector<int16_t> Fresh16(const std::vector<uint8_t>& bytes, int64_t frames, int32_t rate = 0) {
  Offline song(bytes, rate);
  EXPECT_TRUE(song.Start());
  return Pull<int16_t>(song.player, frames, XM_SAMPLE_S16);
}

std::vector<float> FreshFloat(const std::vector<uint8_t>& bytes, int64_t frames) {
  Offline song(bytes);
  EXPECT_TRUE(song.Start());
  return Pull<float>(song.player, frames, XM_SAMPLE_F32);
}

int16_t ToPcm16(float value) {
  // nearbyint uses the default round-half-to-even mode, which the checks in
  // FloatFramesRoundToThe16BitFramesEvenWhenTooLoud rely on: 1.5 rounds to 2 and 2.5 also rounds
  // to 2.
  const float scaled = std::nearbyint(value * 32768.0f);
  return static_cast<int16_t>(scaled > 32767.0f ? 32767.0f : (scaled < -32768.0f ? -32768.0f : scaled));
}

uint64_t SeedFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  // Without the variable the seed is random. It is printed so a failing run can be repeated by
  // setting the variable to that value.
  const uint64_t seed = text ? std::strtoull(text, nullptr, 10) : std::random_device{}();
  std::printf("%s=%llu\n", name, static_cast<unsigned long long>(seed));
  return seed;
}

// ---- rates ---------------------------------------------------------------------------------

TEST(Rates, EveryValueFollowsFromTheRateAndTheRendersArePinned) {
  struct Case {
    int32_t rate;
    int32_t chunkFrames;
    int32_t rampLength;
    // A tick lasts rate / 50 frames at 125 BPM; for example, 44100 / 50 = 882.
    int32_t tickFrames;  // at 125 BPM: 20 ms
    const char* hash;    // the first 50 chunks of the linear golden song, by the classic rules
  };
  const Case cases[] = {
      {8000, 160, 23, 160, "17e11bb557101c8c2de3eb4c54cf0412c2d1282028a4df0bc59872fc221afd12"},
      {22050, 444, 64, 441, "25b8872727c406a4942aa7040e16c43eda668f69c5d1c95568334c81f7f60729"},
      {44100, 884, 128, 882, "e08acabfa669e9c5221376f36282ec55378d33848396329216ffda17840f7b65"},
      {48000, 960, 139, 960, "16529f359bab069c4c9251df695bb268b8c02a53989c89980a13d6f61d809945"},
      {96000, 1920, 278, 1920, "dfc05cb17f94a32b82174a5c89f71e50ca1cd6102f88a2546cb14d6e7476d372"},
      {192000, 3840, 557, 3840, "2706511f46d20320ad8b125f5731e6b58317a63218ccac88d52609fa3a40f4c9"},
  };
  const std::vector<uint8_t> bytes = LinearSong();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Offline song(bytes, c.rate, XM_PLAYBACK_CLASSIC);
    ASSERT_TRUE(song.Start());
    EXPECT_EQ(XmPlayerChunkFrames(song.player), c.chunkFrames);
    const Player* player = PlayerOf(song.player);
    EXPECT_EQ(player->replay.mixer.rampLength, c.rampLength);
    // The stored reciprocals must equal the single-precision reciprocal exactly, not just
    // approximately.
    EXPECT_EQ(player->replay.mixer.invRampLength, 1.0f / static_cast<float>(c.rampLength));
    EXPECT_EQ(player->engine.invRate, 1.0f / static_cast<float>(c.rate));
    EXPECT_EQ(player->engine.currentModule->samplesPerTick, c.tickFrames);
    // The ring holds the same number of chunks at every rate.
    EXPECT_EQ(EngineChunkCount(player->engine), ENGINE_MAX_CHUNKS);
    const std::vector<int16_t> pcm = Chunks(song.player, 50);
    // The hash covers the raw in-memory bytes of the 16-bit samples.
    const std::string hash = Sha256Hex(pcm.data(), pcm.size() * sizeof(int16_t));
    EXPECT_EQ(hash, c.hash);
  }
}

TEST(Rates, TheDefaultRateRendersAsBeforeAndOtherRatesAreRefused) {
  const std::vector<uint8_t> bytes = LinearSong();
  EXPECT_EQ(Fresh16(bytes, 884 * 30, 44100), Fresh16(bytes, 884 * 30, 0));
  // Rates outside 8000..192000 are refused, and the output pointer stays null.
  for (int32_t rate : {-1, 7999, 192001}) {
    XmPlayerConfig config;
    XM_INIT_RECORD(config);
    config.deviceKind = XM_DEVICE_NONE;
    config.rate = rate;
    XmPlayer* player = nullptr;
    EXPECT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_ERROR_INVALID_ARGUMENT) << rate;
    EXPECT_EQ(player, nullptr);
  }
}

TEST(Rates, TheMeasureCountsFramesAtTheConfiguredRate) {
  const std::vector<uint8_t> bytes = AmigaSong();
  for (int32_t rate : {8000, 48000, 96000}) {
    Offline song(bytes, rate);
    XmPlayerConfig config;
    XM_INIT_RECORD(config);
    config.rate = rate;
    // The measure is capped at 600 seconds of frames at that rate and uses the still-unstarted
    // player's module.
    const int64_t end = XmMeasurePlayThroughFor(&config, song.module, 0, int64_t{600} * rate);
    ASSERT_GT(end, 0);
    ASSERT_TRUE(song.Start());
    // One more chunk than end / chunkFrames is enough to pass the end frame. For example, end
    // 16000 at 8000 Hz (160-frame chunks) gives 101 chunks.
    const int64_t chunks = end / XmPlayerChunkFrames(song.player) + 1;
    // A null buffer advances the song without keeping any frames.
    for (int64_t k = 0; k < chunks; ++k) XmPlayerRenderChunk(song.player, nullptr, 0, nullptr);
    EXPECT_EQ(XmPlayerPlayThroughEnd(song.player), end) << rate;
  }
}

// ---- float frames and pulls ----------------------------------------------------------------

TEST(Pulls, FloatFramesRoundToThe16BitFramesEvenWhenTooLoud) {
  const std::vector<uint8_t> bytes = LinearSong();
  for (float decibels : {0.0f, 24.0f}) {
    // Two players with the same gain: one is pulled as float, the other as 16-bit, and the two
    // outputs are compared.
    Offline a(bytes), b(bytes);
    XmPlayerSetGain(a.player, decibels, 0);
    XmPlayerSetGain(b.player, decibels, 0);
    ASSERT_TRUE(a.Start() && b.Start());
    const std::vector<float> f = Pull<float>(a.player, 884 * 200, XM_SAMPLE_F32);
    const std::vector<int16_t> s = Pull<int16_t>(b.player, 884 * 200, XM_SAMPLE_S16);
    int beyondFullScale = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      ASSERT_EQ(ToPcm16(f[i]), s[i]) << i;
      beyondFullScale += std::fabs(f[i]) > 1.0f;
    }
    // At +24 dB some float samples exceed ±1, which shows float output is left unclamped while the
    // 16-bit output saturates.
    if (decibels > 0) {
      EXPECT_GT(beyondFullScale, 0) << "float frames are not clamped";
    }
  }
  EXPECT_EQ(ToPcm16(0.5f / 32768), 0);
  EXPECT_EQ(ToPcm16(1.5f / 32768), 2);
  EXPECT_EQ(ToPcm16(2.5f / 32768), 2);
  EXPECT_EQ(ToPcm16(-1.5f / 32768), -2);
}

TEST(Pulls, PullsOfRandomSizesGiveTheChunkedRender) {
  std::mt19937_64 random(SeedFromEnvironment("XM_PULL_SEED"));
  const std::vector<uint8_t> bytes = LinearSong();
  for (int32_t rate : {44100, 22050}) {
    Offline chunked(bytes, rate);
    ASSERT_TRUE(chunked.Start());
    const int chunks = 150;
    const std::vector<int16_t> expected = Chunks(chunked.player, chunks);
    // The expected samples are interleaved stereo, so the frame count is half the sample count.
    const int64_t total = static_cast<int64_t>(expected.size() / 2);
    for (XmSampleFormat format : {XM_SAMPLE_S16, XM_SAMPLE_F32}) {
      Offline pulled(bytes, rate);
      ASSERT_TRUE(pulled.Start());
      std::vector<int16_t> got;
      int64_t done = 0;
      while (done < total) {
        // Two picks in five are the edge sizes 0 and 1; the rest are random sizes from 0 to 2999.
        const int64_t pick = static_cast<int64_t>(random() % 5);
        int64_t size = pick == 0 ? 0 : pick == 1 ? 1 : static_cast<int64_t>(random() % 3000);
        // Trimmed so the last pull ends exactly at the chunked total.
        if (size > total - done) size = total - done;
        if (format == XM_SAMPLE_S16) {
          std::vector<int16_t> block = Pull<int16_t>(pulled.player, size, format);
          got.insert(got.end(), block.begin(), block.end());
        } else {
          // Float samples are rounded through ToPcm16 so they can be compared with the 16-bit
          // chunks.
          for (float value : Pull<float>(pulled.player, size, format)) got.push_back(ToPcm16(value));
        }
        done += size;
      }
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected) << "rate " << rate << " format " << format;
    }
  }
}

TEST(Pulls, ErrorsSayWhy) {
  Offline song(LinearSong());
  int16_t frame[2];
  EXPECT_EQ(XmPlayerRender(nullptr, frame, 1, XM_SAMPLE_S16), -1);
  // A player that was never started reports NOT_PLAYING.
  EXPECT_EQ(XmPlayerRender(song.player, frame, 1, XM_SAMPLE_S16), -1);
  EXPECT_EQ(XmPlayerLastResult(song.player), XM_ERROR_NOT_PLAYING);
  ASSERT_TRUE(song.Start());
  EXPECT_EQ(XmPlayerRender(song.player, nullptr, 1, XM_SAMPLE_S16), -1);
  EXPECT_EQ(XmPlayerLastResult(song.player), XM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(XmPlayerRender(song.player, frame, 1, static_cast<XmSampleFormat>(7)), -1);
  // A zero-frame pull succeeds and resets the last result to OK after the earlier errors.
  EXPECT_EQ(XmPlayerRender(song.player, frame, 0, XM_SAMPLE_S16), 0);
  EXPECT_EQ(XmPlayerLastResult(song.player), XM_OK);
  XmPlayer* live = XmPlayerCreate(XM_DEVICE_NULL);
  // A player on a device cannot be pulled by the host.
  EXPECT_EQ(XmPlayerRender(live, frame, 1, XM_SAMPLE_S16), -1);
  EXPECT_EQ(XmPlayerLastResult(live), XM_ERROR_NOT_SUPPORTED);
  XmPlayerDestroy(live);
}

// ---- gains, mutes, stems -------------------------------------------------------------------

TEST(Gains, UnityGainsAndNothingMutedLeaveEveryFrameAsItIs) {
  const std::vector<uint8_t> bytes = LinearSong();
  const int64_t frames = 884 * 300;
  const std::vector<int16_t> plain = Fresh16(bytes, frames);
  Offline song(bytes);
  // Gains, mutes and channel gains are all set and then returned to unity before Start, and the
  // output must match bit for bit.
  EXPECT_EQ(XmPlayerSetGain(song.player, -6.0f, 0), XM_OK);
  EXPECT_EQ(XmPlayerSetGain(song.player, 0.0f, 0), XM_OK);
  for (int32_t c = 0; c < XM_MAX_CHANNELS; ++c) {
    EXPECT_EQ(XmPlayerSetChannelMuted(song.player, c, true), XM_OK);
    EXPECT_EQ(XmPlayerSetChannelMuted(song.player, c, false), XM_OK);
    EXPECT_EQ(XmPlayerSetChannelGain(song.player, c, -3.0f), XM_OK);
    EXPECT_EQ(XmPlayerSetChannelGain(song.player, c, 0.0f), XM_OK);
  }
  ASSERT_TRUE(song.Start());
  EXPECT_TRUE(Pull<int16_t>(song.player, frames, XM_SAMPLE_S16) == plain);
  EXPECT_EQ(XmPlayerSetGain(song.player, NAN, 0), XM_ERROR_INVALID_ARGUMENT);
  // +25 dB is refused, just above the +24 dB accepted in
  // FloatFramesRoundToThe16BitFramesEvenWhenTooLoud; a negative fade time and channels -1 and 32
  // are refused too.
  EXPECT_EQ(XmPlayerSetGain(song.player, 25.0f, 0), XM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(XmPlayerSetGain(song.player, 0.0f, -1), XM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(XmPlayerSetChannelMuted(song.player, 32, true), XM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(XmPlayerSetChannelGain(song.player, -1, 0.0f), XM_ERROR_INVALID_ARGUMENT);
}

TEST(Gains, AFadeMovesInAStraightLineToItsTargetWithoutAJump) {
  const std::vector<uint8_t> bytes = LinearSong();
  const int64_t frames = 884 * 20;
  const std::vector<float> plain = FreshFloat(bytes, frames);
  Offline song(bytes);
  ASSERT_TRUE(song.Start());
  // -20 dB is a factor of 10^-1 = 0.1, and 100 ms at the default rate is 4410 frames.
  ASSERT_EQ(XmPlayerSetGain(song.player, -20.0f, 100), XM_OK);  // 4,410 frames
  const std::vector<float> faded = Pull<float>(song.player, frames, XM_SAMPLE_F32);
  const float target = std::pow(10.0f, -1.0f);
  double lastGain = 1.0;
  for (int64_t k = 0; k < frames; ++k) {
    const float p = plain[2 * k];
    // Near-silent samples are skipped because their ratio would be dominated by rounding.
    if (std::fabs(p) < 0.01f) continue;
    const double gain = faded[2 * k] / p;
    if (k >= 4410) {
      EXPECT_NEAR(gain, target, 1e-5) << k;
    } else {
      // The expected gain is linear in k. For example, at k = 2205 it is 1 - 0.9 × 0.5 = 0.55; the
      // next check also requires the gain never to rise.
      EXPECT_NEAR(gain, 1.0 - (1.0 - target) * k / 4410.0, 1e-4) << k;
      EXPECT_LE(gain, lastGain + 1e-6) << k;
      lastGain = gain;
    }
  }
}

TEST(Gains, StemsAddUpToTheMixAndMutedChannelsStillJump) {
  for (const std::vector<uint8_t>& bytes : {LinearSong(), AmigaSong()}) {
    const int64_t frames = 884 * 400;
    const std::vector<float> mix = FreshFloat(bytes, frames);
    std::vector<double> sum(mix.size(), 0.0);
    XmModuleInfo info;
    XM_INIT_RECORD(info);
    {
      Offline probe(bytes);
      XmGetModuleInfo(probe.module, &info);
    }
    std::vector<XmPositionReport> plainReports;
    // Stem -1 mutes every channel. Each later stem leaves only channel `stem` unmuted.
    for (int32_t stem = -1; stem < info.channels; ++stem) {
      Offline song(bytes);
      for (int32_t c = 0; c < info.channels; ++c) XmPlayerSetChannelMuted(song.player, c, c != stem);
      ASSERT_TRUE(song.Start());
      std::vector<XmPositionReport> reports;
      std::vector<float> out;
      // Each chunk's frames are pulled and followed by a position report, so the muted run can be
      // compared chunk by chunk with an unmuted one.
      for (int64_t k = 0; k < frames / 884; ++k) {
        XmPositionReport report;
        XM_INIT_RECORD(report);
        std::vector<float> block = Pull<float>(song.player, 884, XM_SAMPLE_F32);
        XmPlayerGetPosition(song.player, &report);
        reports.push_back(report);
        out.insert(out.end(), block.begin(), block.end());
      }
      if (stem < 0) {
        // Everything muted: silence, meters at rest, and the song goes exactly where it goes
        // when heard.
        for (float value : out) ASSERT_EQ(value, 0.0f);
        float levels[2 * XM_MAX_CHANNELS];
        // The return value is the song's channel count, and each channel has a left and a right
        // level.
        ASSERT_EQ(XmPlayerGetChannelLevels(song.player, levels, XM_MAX_CHANNELS), info.channels);
        for (int32_t i = 0; i < 2 * info.channels; ++i) EXPECT_EQ(levels[i], 0.0f);
        Offline heard(bytes);
        ASSERT_TRUE(heard.Start());
        for (const XmPositionReport& muted : reports) {
          XmPositionReport report;
          XM_INIT_RECORD(report);
          Pull<float>(heard.player, 884, XM_SAMPLE_F32);
          XmPlayerGetPosition(heard.player, &report);
          ASSERT_EQ(muted.order, report.order);
          ASSERT_EQ(muted.row, report.row);
          ASSERT_EQ(muted.timeMs, report.timeMs);
        }
        continue;
      }
      // Only the single-channel runs are added to the sum, which must match the full mix.
      for (size_t i = 0; i < out.size(); ++i) sum[i] += out[i];
    }
    double worst = 0;
    for (size_t i = 0; i < mix.size(); ++i) worst = std::max(worst, std::fabs(sum[i] - mix[i]));
    // The tolerance allows for float rounding in the separate sums.
    EXPECT_LT(worst, 4e-6) << "stems differ from the mix by " << worst;
  }
}

TEST(Gains, AChannelGainScalesWhatTheChannelAdds) {
  const std::vector<uint8_t> bytes = AmigaSong();
  const int64_t frames = 884 * 200;
  Offline alone(bytes), scaled(bytes);
  // Only channel 0 sounds in both players, so the difference between them comes only from its
  // gain.
  for (int32_t c = 1; c < XM_MAX_CHANNELS; ++c) {
    XmPlayerSetChannelMuted(alone.player, c, true);
    XmPlayerSetChannelMuted(scaled.player, c, true);
  }
  XmPlayerSetChannelGain(scaled.player, 0, -6.0f);
  ASSERT_TRUE(alone.Start() && scaled.Start());
  const std::vector<float> a = Pull<float>(alone.player, frames, XM_SAMPLE_F32);
  const std::vector<float> b = Pull<float>(scaled.player, frames, XM_SAMPLE_F32);
  // -6 dB is a factor of about 0.501.
  const double factor = std::pow(10.0, -6.0 / 20.0);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(b[i], a[i] * factor, 2e-6) << i;
}

// ---- seeks ---------------------------------------------------------------------------------

TEST(Seeks, AfterASeekTheFramesAreThoseOfTheUninterruptedRender) {
  for (const std::vector<uint8_t>& bytes : {LinearSong(), AmigaSong()}) {
    const int64_t total = 884 * 900;
    // The uninterrupted reference render covers 884 × 900 frames, long enough for the last target
    // plus its 5000-frame read.
    const std::vector<int16_t> whole = Fresh16(bytes, total);
    Offline song(bytes);
    ASSERT_TRUE(song.Start());
    const int64_t length = 5000;
    // Forward and backward, inside the chunk being handed out, on and off chunk boundaries,
    // across the songs' tempo changes and pattern loops.
    for (int64_t target : {int64_t{100000}, int64_t{0}, int64_t{883}, int64_t{884}, int64_t{105000},
                           int64_t{103000}, int64_t{400001}, int64_t{250000}, total - length}) {
      SCOPED_TRACE(target);
      ASSERT_EQ(XmPlayerSeek(song.player, target), XM_OK);
      const std::vector<int16_t> got = Pull<int16_t>(song.player, length, XM_SAMPLE_S16);
      // The reference is interleaved, so frame `target` begins at sample target × 2.
      ASSERT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + target * 2));
    }
    EXPECT_EQ(XmPlayerSeek(song.player, -1), XM_ERROR_INVALID_ARGUMENT);
  }
}

TEST(Seeks, ASeekToAnOrderAndRowLandsWhereTheRowBegins) {
  // Four-row patterns at speed 6, 125 BPM: every row lasts 6 x 882 frames.
  XmwSong song;
  song.channels = 2;
  song.speed = 6;
  song.bpm = 125;
  XmwInstrument instrument;
  XmwSample sample;
  // A 200-sample waveform that loops forward over its whole length.
  for (int i = 0; i < 200; ++i) sample.data.push_back(static_cast<int16_t>((i * 37) % 200 - 100));
  sample.loop = XMW_LOOP_FORWARD;
  sample.loopLength = 200;
  instrument.samples.push_back(sample);
  song.instruments.push_back(instrument);
  for (int p = 0; p < 3; ++p) {
    XmwPattern pattern;
    pattern.rows = 4;
    // Each pattern and row gets its own value, 40 + p × 4 + r; for example, pattern 2, row 1 gets
    // 49.
    for (int r = 0; r < 4; ++r) XmwCellAt(pattern, 2, r, r % 2) = XmwCell{static_cast<uint8_t>(40 + p * 4 + r), 1, 0, 0, 0};
    song.patterns.push_back(pattern);
  }
  song.orders = {0, 1, 2};
  const std::vector<uint8_t> bytes = WriteXm(song);
  Offline byRow(bytes), byFrame(bytes);
  ASSERT_TRUE(byRow.Start() && byFrame.Start());
  ASSERT_EQ(XmPlayerSeekOrderRow(byRow.player, 2, 1), XM_OK);
  // Order 2, row 1 comes after 2 × 4 + 1 = 9 rows, which is 9 × 6 × 882 = 47628 frames.
  ASSERT_EQ(XmPlayerSeek(byFrame.player, (2 * 4 + 1) * 6 * 882), XM_OK);
  EXPECT_TRUE(Pull<int16_t>(byRow.player, 20000, XM_SAMPLE_S16) == Pull<int16_t>(byFrame.player, 20000, XM_SAMPLE_S16));
  // Order 3 lies past the three orders, and row 4 lies past a four-row pattern.
  EXPECT_EQ(XmPlayerSeekOrderRow(byRow.player, 3, 0), XM_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(XmPlayerSeekOrderRow(byRow.player, 1, 4), XM_ERROR_INVALID_ARGUMENT);
}

// ---- repeats -------------------------------------------------------------------------------

TEST(Repeats, TheSongStopsAfterItsPlayThroughsAndSaysSo) {
  const std::vector<uint8_t> bytes = AmigaSong();
  int64_t end = 0;
  {
    Offline probe(bytes);
    end = XmMeasurePlayThrough(probe.module, int64_t{600} * 44100);
  }
  ASSERT_GT(end, 0);
  // A repeat count of 0 plays the song once; each count must report count + 1 play-throughs.
  for (int32_t count : {0, 1, 2}) {
    SCOPED_TRACE(count);
    Offline song(bytes);
    ASSERT_EQ(XmPlayerSetRepeatCount(song.player, count), XM_OK);
    ASSERT_TRUE(song.Start());
    int64_t songFrames = 0;
    std::vector<int16_t> block(2 * 10000);
    int32_t got;
    while ((got = XmPlayerRender(song.player, block.data(), 10000, XM_SAMPLE_S16)) == 10000) songFrames += got;
    ASSERT_GE(got, 0);
    songFrames += got;
    // Frames past the returned count are left as zeros.
    for (size_t i = static_cast<size_t>(got) * 2; i < block.size(); ++i) ASSERT_EQ(block[i], 0);
    EXPECT_EQ(XmPlayerRender(song.player, block.data(), 10000, XM_SAMPLE_S16), 0);
    XmPositionReport report;
    XM_INIT_RECORD(report);
    XmPlayerGetPosition(song.player, &report);
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.playThroughs, count + 1);
    if (count == 0) {
      // A single play-through lasts exactly the measured length. With repeats, the song plays
      // longer than count × end frames.
      EXPECT_EQ(songFrames, end);
    } else {
      EXPECT_GT(songFrames, end * count);
    }
  }
  Offline forever(bytes);
  ASSERT_TRUE(forever.Start());
  std::vector<int16_t> block(2 * 10000);
  // With the default repeat setting the song continues past three play-throughs and still fills
  // every block.
  for (int64_t done = 0; done < 3 * end + 10000; done += 10000) {
    ASSERT_EQ(XmPlayerRender(forever.player, block.data(), 10000, XM_SAMPLE_S16), 10000);
  }
  // -2 is refused, while -1 is accepted in GainsMutesRepeatsAndSeeksWhileADevicePlays.
  EXPECT_EQ(XmPlayerSetRepeatCount(forever.player, -2), XM_ERROR_INVALID_ARGUMENT);
}

}  // namespace

namespace {

// On a device the requests cross to the feeder thread, and a seek fills the ring again from the
// chunk that holds the frame sought.
TEST(Devices, GainsMutesRepeatsAndSeeksWhileADevicePlays) {
  const std::vector<uint8_t> bytes = AmigaSong();
  XmModule* module = XmLoadModuleFromMemory(bytes.data(), bytes.size(), nullptr, nullptr);
  XmPlayerConfig config;
  XM_INIT_RECORD(config);
  config.deviceKind = XM_DEVICE_NULL;
  config.rate = 48000;
  XmPlayer* player = nullptr;
  ASSERT_EQ(XmPlayerCreateWithConfig(&config, &player), XM_OK);
  ASSERT_EQ(XmPlayerStart(player, module), XM_OK);
  EXPECT_EQ(XmPlayerChunkFrames(player), 960);
  for (int step = 0; step < 20; ++step) {
    EXPECT_EQ(XmPlayerSetGain(player, -0.5f * step, 50), XM_OK);
    EXPECT_EQ(XmPlayerSetChannelMuted(player, step % 4, step % 2 == 0), XM_OK);
    EXPECT_EQ(XmPlayerSetChannelGain(player, step % 4, -1.0f * step), XM_OK);
    // step % 3 - 1 cycles the repeat count through -1, 0 and 1.
    EXPECT_EQ(XmPlayerSetRepeatCount(player, step % 3 - 1), XM_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // 30 seconds at 48000 Hz is 1440000 frames, exactly 1500 chunks of 960, so target + 100 lies in
  // the chunk that starts at target.
  const int64_t target = int64_t{48000} * 30;
  ASSERT_EQ(XmPlayerSeek(player, target + 100), XM_OK);
  XmPositionReport position;
  XM_INIT_RECORD(position);
  ASSERT_TRUE(XmPlayerGetPosition(player, &position));
  // The first chunk of the new ring begins where the frame sought lies.
  EXPECT_EQ(position.frame, target + 960);
  EXPECT_EQ(XmPlayerSeekOrderRow(player, 1, 0), XM_OK);
  EXPECT_TRUE(XmPlayerStop(player));
  // After Stop, seeks report NOT_PLAYING.
  EXPECT_EQ(XmPlayerSeek(player, 0), XM_ERROR_NOT_PLAYING);
  XmPlayerDestroy(player);
  XmFreeModule(module);
}

}  // namespace
