// Per-channel replay state.
#ifndef REPLAYER_CHANNEL_H
#define REPLAYER_CHANNEL_H

#include <cstdint>

#include "loader/xm_limits.h"
#include "mixer/voice.h"
#include "xm_records.h"

namespace xm {

constexpr int MAX_CHANNELS = 32;
static_assert(MAX_CHANNELS == XM_MAX_CHANNELS, "the loader refuses exactly the songs the channel table cannot play");
static_assert(2 * MAX_CHANNELS == MIXED_VOICES, "channel i plays through voice i or voice i + MAX_CHANNELS");

enum : uint8_t { CH_PITCH = 0x01, CH_VOLUME = 0x02, CH_PAN = 0x04, CH_TRIGGER = 0x08, CH_REWIND = 0x20 };

struct Channel {
  uint8_t note;
  uint8_t updateFlags;
  Voice* voice;
  int32_t period;
  int32_t volume;
  int32_t panning;
  int32_t volumeDelta;
  int32_t periodDelta;
  int32_t volEnvTick;
  int32_t volEnvPoint;
  int32_t volEnvValue16;
  int32_t volEnvOut;
  int32_t volEnvSlope;
  uint8_t volEnvDone;
  int32_t panEnvTick;
  int32_t panEnvPoint;
  int32_t panEnvValue16;
  int32_t panEnvOut;
  int32_t panEnvSlope;
  uint8_t panEnvDone;
  int32_t fadeoutVolume;
  int32_t autoVibratoPos;
  int32_t autoVibratoSweepPos;
  uint8_t keyOff;
  uint8_t instrumentIndex;
  uint8_t realNote;
  int32_t notePeriod;
  uint8_t lastEffect;
  int32_t sampleOffsetMemory;
  uint8_t portaDownMemory;
  uint8_t portaUpMemory;
  uint8_t extraFinePortaDownMemory;
  uint8_t extraFinePortaUpMemory;
  uint8_t volumeSlideMemory;
  uint8_t panningSlideMemory;
  uint8_t retrigVolumeMode;
  uint8_t retrigInterval;
  int32_t portaTarget;
  uint8_t portaSpeed;
  int8_t vibratoPos;
  uint8_t vibratoSpeed;
  uint8_t vibratoDepth;
  int8_t tremoloPos;
  uint8_t tremoloSpeed;
  uint8_t tremoloDepth;
  uint8_t tremorCounter;
  uint8_t tremorOn;
  uint8_t tremorOff;
  uint8_t tremorMuted;  // tracker rules: the tremor's last tick was an off tick, until an instrument
  int32_t patternLoopRow;
  int32_t patternLoopCount;
  uint8_t waveControl;
  uint8_t fineVolumeSlideMemory;
  uint8_t finePortaUpMemory;
  uint8_t finePortaDownMemory;
};

// Channels the replayer plays: the song's count, limited to the table (extra columns stay silent).
int32_t PlayedChannelCount(const Module* module);

// The channel table of the module's context.
Channel* ChannelsOf(const Module* module);

// Clears the first channelCount records of the module's context and binds channel i to its
// voice i.
void ResetChannelTable(const Module* module);

// Puts the channel at the start of an instrument; `sample` gives volume and panning.
void ResetChannelForInstrument(Channel* channel, const Sample* sample);
// The instrument reset of a cell with an instrument number: a MOD channel keeps its panning
// (the samples of a MOD have none of their own).
void ResetChannelForNewInstrument(const Module* module, Channel* channel, const Sample* sample);

// The channel's current instrument and sample, with the empty stand-ins as fall-backs.
struct InstrumentAndSample {
  Instrument* instrument;
  Sample* sample;
};
InstrumentAndSample CurrentInstrumentAndSample(const Channel* channel, const Module* module);

}  // namespace xm

#endif
