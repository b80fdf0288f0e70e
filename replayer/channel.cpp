#include "replayer/channel.h"

#include <cstring>

#include "loader/song_lookup.h"
#include "replayer/replay_context.h"

namespace xm {

namespace {

constexpr int32_t FULL_FADEOUT = 65536;
constexpr int32_t ENVELOPE_VOLUME_START = 64;
constexpr int32_t ENVELOPE_PANNING_CENTRE = 32;
constexpr uint8_t KEEP_PHASE_NIBBLE = 4;
// A MOD's channels sit left, right, right, left (and so on), as on the Amiga, at the half
// separation players use for them.
constexpr int32_t MOD_PAN_LEFT = 64;
constexpr int32_t MOD_PAN_RIGHT = 255 - MOD_PAN_LEFT;  // as far right as 64 is left

int32_t ModChannelPanning(int32_t index) {
  const int32_t place = index % 4;
  return (place == 0 || place == 3) ? MOD_PAN_LEFT : MOD_PAN_RIGHT;
}

}  // namespace

int32_t PlayedChannelCount(const Module* module) {
  if (module->channelCount <= 0) return 0;
  return module->channelCount < MAX_CHANNELS ? module->channelCount : MAX_CHANNELS;
}

Channel* ChannelsOf(const Module* module) { return module->replay->channels; }

void ResetChannelTable(const Module* module) {
  ReplayContext* context = module->replay;
  int32_t count = PlayedChannelCount(module);
  for (int32_t i = 0; i < count; ++i) {
    std::memset(&context->channels[i], 0, sizeof(Channel));
    context->channels[i].voice = &context->voices[i];
    if (module->fileFormat == FILE_FORMAT_MOD) context->channels[i].panning = ModChannelPanning(i);
  }
}

void ResetChannelForNewInstrument(const Module* module, Channel* channel, const Sample* sample) {
  const int32_t panning = channel->panning;
  ResetChannelForInstrument(channel, sample);
  if (module->fileFormat == FILE_FORMAT_MOD) channel->panning = panning;
}

void ResetChannelForInstrument(Channel* channel, const Sample* sample) {
  channel->volume = sample->volume;
  channel->panning = sample->panning;

  channel->volEnvOut = ENVELOPE_VOLUME_START;
  channel->volEnvPoint = 0;
  channel->volEnvTick = 0;
  channel->volEnvSlope = 0;

  channel->panEnvOut = ENVELOPE_PANNING_CENTRE;
  channel->panEnvPoint = 0;
  channel->panEnvTick = 0;
  channel->panEnvSlope = 0;

  channel->keyOff = 0;
  channel->fadeoutVolume = FULL_FADEOUT;
  channel->volEnvDone = 0;
  channel->panEnvDone = 0;

  channel->autoVibratoSweepPos = 0;
  channel->autoVibratoPos = 0;

  if ((channel->waveControl & 0x0F) < KEEP_PHASE_NIBBLE) channel->vibratoPos = 0;
  if ((channel->waveControl >> 4) < KEEP_PHASE_NIBBLE) channel->tremoloPos = 0;

  channel->updateFlags |= CH_VOLUME | CH_PAN;
  channel->tremorCounter = 0;
  channel->tremorMuted = 0;
}

InstrumentAndSample CurrentInstrumentAndSample(const Channel* channel, const Module* module) {
  if (channel->instrumentIndex >= module->instrumentCount) {
    // The stand-in must stay all-zero whatever was stored into it. It is shared by every
    // player: only a stray store is undone, so players on other threads only ever read it.
    if (emptySample.data != nullptr) emptySample.data = nullptr;
    return {&emptyInstrument, &emptySample};
  }
  Instrument* instrument = &module->instruments[channel->instrumentIndex];
  return {instrument, SampleOfNote(instrument, channel->note)};
}

}  // namespace xm
