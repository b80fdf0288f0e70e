/*
 * Advances a channel's volume and panning envelopes, key-off fadeout and the instrument's
 * auto-vibrato by one tick. An EnvelopeView pairs an instrument's points with pointers into the
 * channel's fields, so StepEnvelope serves both envelopes. Between points the value runs in 16.16
 * fixed point, value16 growing by slope each tick and out taking its upper half.
 * SetVolumeEnvelopePosition rebuilds that state for any tick.
 */
#include "replayer/envelopes.h"

#include <cmath>

#include "replayer/numeric.h"
#include "replayer/wave_tables.h"

namespace xm {

namespace {

// 16.16 arithmetic on values a file may set to anything: wraps instead of overflowing.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

int64_t Fixed16(uint16_t value) { return int64_t{value} * 65536; }

int32_t SegmentSlope(const EnvelopePoint& from, const EnvelopePoint& to) {
  int64_t ticks = int64_t{to.tick} - from.tick;
  if (ticks == 0) return 0;
  // From value 64 at tick 0 to 0 at tick 16: -64 * 65536 / 16 = -262144, that is -4.0 a tick; two
  // points on one tick give a flat 0.
  return Wrap32((Fixed16(to.value) - Fixed16(from.value)) / ticks);
}

int32_t UpperHalf(int32_t value16) { return value16 >> 16; }

int32_t AutoVibratoWave(uint8_t type, int32_t pos) {
  switch (type) {
    case 1:
      return pos < 128 ? 64 : -64;
    case 2:
      // Types 2 and 3 are opposite ramps: at pos 64 they give -32 and 32; type 1 is a square of 64
      // and -64.
      return (128 - (pos + 128) % 256) >> 1;
    case 3:
      return (128 - (384 - pos) % 256) >> 1;
    default:
      return AutoVibratoSineAt(pos);
  }
}

}  // namespace

int32_t UsablePointCount(uint8_t pointCount) {
  return pointCount < ENVELOPE_STORED_POINTS ? pointCount : ENVELOPE_STORED_POINTS;
}

EnvelopeView VolumeEnvelopeOf(Channel* channel, const Instrument* instrument) {
  return {instrument->volumeType,    instrument->volumePointCount, instrument->volumeEnvelope,
          instrument->volumeSustain, instrument->volumeLoopStart,  instrument->volumeLoopEnd,
          &channel->volEnvPoint,     &channel->volEnvTick,         &channel->volEnvValue16,
          &channel->volEnvSlope,     &channel->volEnvOut,          &channel->volEnvDone,
          CH_VOLUME};
}

EnvelopeView PanningEnvelopeOf(Channel* channel, const Instrument* instrument) {
  return {instrument->panningType,    instrument->panningPointCount, instrument->panningEnvelope,
          instrument->panningSustain, instrument->panningLoopStart,  instrument->panningLoopEnd,
          &channel->panEnvPoint,      &channel->panEnvTick,          &channel->panEnvValue16,
          &channel->panEnvSlope,      &channel->panEnvOut,           &channel->panEnvDone,
          CH_PAN};
}

void StepEnvelope(Channel* channel, const EnvelopeView& envelope) {
  const int32_t count = UsablePointCount(envelope.pointCount);
  const EnvelopePoint* points = envelope.points;
  channel->updateFlags |= envelope.updateFlag;
  // point is the index of the next point to reach; until tick equals that point's tick the value
  // only follows the slope.
  int32_t p = *envelope.point;
  // An index outside the points holds the current value while the tick keeps counting.
  if (p < 0 || p >= count) {
    *envelope.out = UpperHalf(*envelope.value16);
    *envelope.tick += 1;
    return;
  }
  if (*envelope.tick != points[p].tick) {
    *envelope.value16 = Wrap32(int64_t{*envelope.value16} + *envelope.slope);
    *envelope.out = UpperHalf(*envelope.value16);
    *envelope.tick += 1;
    return;
  }
  // On reaching the loop end, jump to the loop start point and its tick, then go on as if just
  // arrived there.
  if ((envelope.type & ENVELOPE_LOOP) && p == envelope.loopEnd && envelope.loopStart < count) {
    p = envelope.loopStart;
    *envelope.point = p;
    *envelope.tick = points[p].tick;
  }
  if (p == count - 1) {
    *envelope.out = points[p].value;
    *envelope.done = 1;
    return;
  }
  // Sustain returns without advancing the tick, so this same check repeats each tick until
  // key-off.
  if ((envelope.type & ENVELOPE_SUSTAIN) && p == envelope.sustain && !channel->keyOff) {
    *envelope.out = points[p].value;
    return;
  }
  *envelope.slope = SegmentSlope(points[p], points[p + 1]);
  *envelope.value16 = Wrap32(Fixed16(points[p].value));
  *envelope.point = p + 1;
  *envelope.out = points[p].value;
  *envelope.tick += 1;
}

void SetVolumeEnvelopePosition(Channel* channel, const Instrument* instrument, int32_t position) {
  if (!(instrument->volumeType & ENVELOPE_ON)) return;
  int32_t count = UsablePointCount(instrument->volumePointCount);
  if (count == 0) return;
  const EnvelopePoint* points = instrument->volumeEnvelope;
  int32_t j = 0;
  while (j <= count - 2 && position > points[j + 1].tick) ++j;
  // Past the last segment, or with one point only, the envelope ends at the last value.
  if (j > count - 2) {
    channel->volEnvOut = points[count - 1].value;
    channel->volEnvDone = 1;
    return;
  }
  channel->volEnvDone = 0;
  channel->volEnvTick = position;
  channel->volEnvSlope = SegmentSlope(points[j], points[j + 1]);
  channel->volEnvValue16 = Wrap32(Fixed16(points[j].value) + int64_t{position - points[j].tick} * channel->volEnvSlope);
  channel->volEnvPoint = j + 1;
  channel->volEnvOut = UpperHalf(channel->volEnvValue16);
}

void StepFadeout(Channel* channel, const Instrument* instrument) {
  if (!channel->keyOff) return;
  // Fadeout begins at 65536 on an instrument reset: a fadeout of 4096 reaches 0 in 16 ticks.
  channel->fadeoutVolume -= instrument->fadeout;
  if (channel->fadeoutVolume < 0) channel->fadeoutVolume = 0;
  channel->updateFlags |= CH_VOLUME;
}

void ApplyAutoVibrato(Channel* channel, const Instrument* instrument) {
  int32_t pos = channel->autoVibratoPos;
  int32_t delta = AutoVibratoWave(instrument->autoVibratoType, pos) * instrument->autoVibratoDepth;
  // The sweep ramps the depth up over autoVibratoSweep ticks: wave 64 at depth 8 gives 512, halved
  // at sweep position 5 of 10, and 256 >> 6 adds 4.
  if (instrument->autoVibratoSweep != 0) delta = delta * channel->autoVibratoSweepPos / instrument->autoVibratoSweep;
  channel->periodDelta += delta >> 6;

  channel->autoVibratoSweepPos += 1;
  if (channel->autoVibratoSweepPos > instrument->autoVibratoSweep) {
    channel->autoVibratoSweepPos = instrument->autoVibratoSweep;
  }
  channel->autoVibratoPos += instrument->autoVibratoRate;
  if (channel->autoVibratoPos > 255) channel->autoVibratoPos -= 256;
  channel->updateFlags |= CH_PITCH;
}

}  // namespace xm
