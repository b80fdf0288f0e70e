/*
 * Turns the voices' current gains into per-channel meter levels once per chunk. StoreChunkLevels,
 * on the rendering thread, takes per side the louder of each channel's two voices, applies the
 * host's mute or channel gain, and stores 16-bit units in that chunk's slot. HeardChannelLevels
 * reads the slot of the chunk being heard and turns the units back into 0 to 1.
 */
#include "output/channel_levels.h"

#include "output/player.h"
#include "replayer/replay_context.h"

namespace xm {

namespace {

// A sample peak of 32768 counts as level 1.
constexpr double FULL_SCALE = 32768.0;
constexpr double LEVEL_UNITS = 65535.0;

// A voice's contribution to one side at its current gain (x 256, in steps of `fineness`, see
// mixer/mix_arithmetic.h), on a scale where 1 is full.
double VoiceLevel(const Voice& voice, int32_t currentGain, double fineness) {
  if (voice.sample == nullptr || currentGain <= 0) return 0.0;
  // Gain 65280 (255 x 256) at fineness 1 gives 1.0, so with peak 16384 the level is 0.5.
  return currentGain * fineness / 256.0 / 255.0 * voice.sample->peak / FULL_SCALE;
}

// Clamps at 1 and rounds to the nearest unit: 0.5 becomes 32768, and anything from 1 up becomes
// 65535.
uint16_t Units(double level) {
  if (level >= 1.0) return static_cast<uint16_t>(LEVEL_UNITS);
  return static_cast<uint16_t>(level * LEVEL_UNITS + 0.5);
}

}  // namespace

void StoreChunkLevels(Player* player, int32_t index) {
  const Module* module = player->engine.currentModule;
  const int32_t channels = module ? PlayedChannelCount(module) : 0;
  const double fineness = GainFineness(&player->replay.mixer);
  for (int32_t c = 0; c < channels; ++c) {
    const Voice& voice = player->replay.voices[c];
    const Voice& partner = player->replay.voices[c + MAX_CHANNELS];
    const double voiceLeft = VoiceLevel(voice, voice.curGainLeft, fineness);
    const double partnerLeft = VoiceLevel(partner, partner.curGainLeft, fineness);
    const double voiceRight = VoiceLevel(voice, voice.curGainRight, fineness);
    const double partnerRight = VoiceLevel(partner, partner.curGainRight, fineness);
    // The louder voice wins, not the sum.
    const double left = voiceLeft > partnerLeft ? voiceLeft : partnerLeft;
    const double right = voiceRight > partnerRight ? voiceRight : partnerRight;
    // What the host made of the channel: muted, or scaled by its gain.
    const MixerSettings& mixer = player->replay.mixer;
    // Bit c of mutedChannels mutes channel c, so a muted channel reads 0 whatever its voices hold.
    const double scale = (mixer.mutedChannels >> c & 1) != 0 ? 0.0 : (mixer.channelGainsSet ? mixer.channelGains[c] : 1.0);
    // The stores are relaxed; the reader instead checks the heard chunk again after reading.
    __atomic_store_n(&player->chunkLevels[index][c][0], Units(left * scale), __ATOMIC_RELAXED);
    __atomic_store_n(&player->chunkLevels[index][c][1], Units(right * scale), __ATOMIC_RELAXED);
  }
}

int32_t HeardChannelLevels(const Player* player, float* levels, int32_t channels) {
  const Engine& engine = player->engine;
  // Without a started module there are no chunk slots to read.
  if (!levels || channels <= 0 || !engine.reports || !engine.currentModule) return 0;
  const int32_t count = PlayedChannelCount(engine.currentModule) < channels ? PlayedChannelCount(engine.currentModule)
                                                                            : channels;
  // As for the reports: read again if the chunk heard moved on meanwhile (output/README.md).
  int32_t index = HeardChunk(player);
  for (;;) {
    for (int32_t c = 0; c < count; ++c) {
      for (int32_t side = 0; side < 2; ++side) {
        const uint16_t units = __atomic_load_n(&player->chunkLevels[index][c][side], __ATOMIC_RELAXED);
        levels[2 * c + side] = static_cast<float>(units / LEVEL_UNITS);
      }
    }
    // The loop ends only once the same chunk was heard before and after the read.
    const int32_t again = HeardChunk(player);
    if (again == index) return count;
    index = again;
  }
}

}  // namespace xm
