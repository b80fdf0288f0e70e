/*
 * Applies one channel's per-tick update flags to the mixer voice the channel holds. A trigger runs
 * first because it may move the channel onto its partner voice; the volume, panning, pitch and
 * rewind steps then act on whichever voice the channel holds after that. Volume and panning each
 * recompute both left and right gains from the voice's current volume and panning, so either may
 * run alone. Pitch steps are cached per voice and recomputed only when the period, period delta,
 * pitch model or mixing rate changes.
 */
#include "replayer/voice_update.h"

#include "replayer/numeric.h"
#include "replayer/pitch.h"
#include "replayer/replay_context.h"

namespace xm {

namespace {

// Scales the four-factor volume product down to the voice's integer volume. With fine gains, the
// result is multiplied by a further 256.
constexpr float VOLUME_SCALE = 255.0 / 34359738368.0;  // 255 / 2^35, exact in single precision
// Voice i pairs with i + PARTNER_DISTANCE in the lower half of the table, or i - PARTNER_DISTANCE
// in the upper half, so every voice has exactly one partner and handing over twice returns to the
// first voice.
constexpr int32_t PARTNER_DISTANCE = MIXED_VOICES / 2;
// Fine gains (the tracker rules) keep 8 more bits of the volume.
constexpr double FINE_GAIN_STEPS = 256.0;

// Computes the product in 64 bits so a large volume times 255 cannot overflow, then truncates. For
// example, volume 1000 with share 128 gives 128000 / 255 = 501.
int32_t Gain(int32_t volume, int32_t share) { return static_cast<int32_t>(int64_t{volume} * share / 255); }

void SetGains(Voice* voice) {
  // Panning 255 puts the whole volume on the right and panning 0 puts it on the left; 128 gives
  // the right side slightly more than the left (128 versus 127 shares).
  voice->gainRight = Gain(voice->volume, voice->panning);
  voice->gainLeft = Gain(voice->volume, 255 - voice->panning);
}

// The old voice is left to fade out in the mixer; the channel goes on on its partner.
Voice* HandOver(Channel* channel, Voice* voiceTable) {
  Voice* old = channel->voice;
  // A voice with no sample is silent, so the channel keeps it and nothing is copied.
  if (old->sample == nullptr) return old;
  int32_t partnerIndex = old->index < PARTNER_DISTANCE ? old->index + PARTNER_DISTANCE : old->index - PARTNER_DISTANCE;
  Voice* partner = &voiceTable[partnerIndex];
  *partner = *old;
  // The copy brought over the old voice's index, so it is set back to the partner's own slot.
  partner->index = partnerIndex;
  // The old voice keeps its sample, position and current gains, but its volume and target gains
  // drop to zero.
  old->volume = 0;
  old->gainRight = 0;
  old->gainLeft = 0;
  channel->voice = partner;
  return partner;
}

void Trigger(Channel* channel, Sample* sample, Voice* voiceTable, bool tracker) {
  Voice* voice = HandOver(channel, voiceTable);
  voice->sample = sample;
  // Computed in 64 bits so loopStart + loopLength cannot wrap. For example, loopStart 100 and
  // loopLength 50 give an end of 150, so an offset of 150 counts as past the end.
  uint64_t loopEnd = uint64_t{sample->loopStart} + sample->loopLength;
  // A note whose offset lies at or past its sample's end: the classic rules start it at 0,
  // the tracker's note does not sound.
  if (voice->startOffset >= loopEnd && tracker) voice->sample = nullptr;
  // Under the tracker rules the sample is already cleared, and the offset is still reset so the
  // position never points past the data.
  if (voice->startOffset >= loopEnd) voice->startOffset = 0;
  voice->posInt = static_cast<int32_t>(voice->startOffset);
  voice->posFrac = 0;
  voice->direction = DIR_FORWARD;
  // The offset is used once; clearing it keeps a later trigger from starting at the same place.
  voice->startOffset = 0;
  // The new note starts from zero current gain with no ramp in progress, not from the levels the
  // handed-over voice carried.
  voice->curGainRight = 0;
  voice->curGainLeft = 0;
  voice->rampFrames = 0;
}

void UpdateVolume(const Channel* channel, Voice* voice, const Module* module) {
  // The sum is formed in 64 bits before the conversion to double, so volume plus volumeDelta
  // cannot overflow.
  double product = static_cast<double>(int64_t{channel->volume} + channel->volumeDelta) * channel->volEnvOut *
                   channel->fadeoutVolume * module->globalVolume;
  if (module->replay->mixer.fineGains) {
    voice->volume = RoundToInt32(product * static_cast<double>(VOLUME_SCALE) * FINE_GAIN_STEPS);
  } else {
    voice->volume = RoundToInt32(product * static_cast<double>(VOLUME_SCALE));
  }
  SetGains(voice);
}

void UpdatePanning(const Channel* channel, Voice* voice) {
  int64_t pan = channel->panning;
  int64_t distance = pan > 128 ? pan - 128 : 128 - pan;
  // The envelope's reach is the distance left to the nearer edge, taken in whole steps of 32. For
  // example, pan 128 with envelope 64 gives 128 / 32 × 32 = 128, so the value 256 is clamped to
  // 255. Pan 200 with envelope 0 gives 56 / 32 × -32 = -32, which places the voice at 168.
  int64_t placed = pan + (128 - distance) / 32 * (int64_t{channel->panEnvOut} - 32);
  if (placed < 0) placed = 0;
  if (placed > 255) placed = 255;
  voice->panning = static_cast<int32_t>(placed);
  SetGains(voice);
}

void UpdatePitch(const Channel* channel, Voice* voice, const Module* module) {
  // Bit 0 of the song flags selects linear periods.
  const uint32_t linear = module->songFlags & 1;
  const bool mod = module->fileFormat == FILE_FORMAT_MOD;
  // The memo tells the pitch models apart: linear, Amiga, and the MOD's Amiga clock.
  const uint32_t model = linear | (mod ? 2u : 0u);
  const int32_t mixingRate = module->replay->mixer.mixingRate;
  // The period-to-step conversion runs only when one of the four cached inputs differs from the
  // values stored at the last conversion.
  if (channel->period != voice->memoPeriod || channel->periodDelta != voice->memoPeriodDelta ||
      model != voice->memoLinear || mixingRate != voice->memoMixingRate) {
    const int32_t frequency = PeriodToFrequency(channel->period, channel->periodDelta, linear != 0,
                                                mod ? MOD_AMIGA_CLOCK : AMIGA_CLOCK);
    const Step step = FrequencyToStep(frequency, mixingRate);
    voice->memoPeriod = channel->period;
    voice->memoPeriodDelta = channel->periodDelta;
    voice->memoLinear = model;
    voice->memoMixingRate = mixingRate;
    voice->memoStepInt = step.stepInt;
    voice->memoStepFrac = step.stepFrac;
  }
  // The active step is refreshed from the cache on every pitch update, including when nothing was
  // recomputed.
  voice->stepInt = voice->memoStepInt;
  voice->stepFrac = voice->memoStepFrac;
}

void Rewind(Voice* voice) {
  voice->posInt = 0;
  voice->posFrac = 0;
  voice->startOffset = 0;
}

}  // namespace

void UpdateVoice(Channel* channel, Sample* sample, const Module* module) {
  // A zero effective period leaves the previous step in place. The flag is cleared on the channel
  // itself, not only for this call.
  if (int64_t{channel->period} + channel->periodDelta == 0) channel->updateFlags &= ~CH_PITCH;
  uint8_t flags = channel->updateFlags;
  if (flags & CH_TRIGGER) Trigger(channel, sample, module->replay->voices, TrackerRules(module));
  // The voice is read only after Trigger, which may have swapped the channel onto its partner
  // voice.
  Voice* voice = channel->voice;
  if (flags & CH_VOLUME) UpdateVolume(channel, voice, module);
  if (flags & CH_PAN) UpdatePanning(channel, voice);
  if (flags & CH_PITCH) UpdatePitch(channel, voice, module);
  if (flags & CH_REWIND) Rewind(voice);
}

}  // namespace xm
