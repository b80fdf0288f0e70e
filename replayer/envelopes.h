// Instrument envelopes, fadeout and auto-vibrato.
#ifndef REPLAYER_ENVELOPES_H
#define REPLAYER_ENVELOPES_H

#include "replayer/channel.h"

namespace xm {

// One envelope seen from a channel: the instrument's shape of it and the channel's place in
// it, volume or panning alike.
struct EnvelopeView {
  // The instrument's envelope.
  uint8_t type;
  uint8_t pointCount;
  const EnvelopePoint* points;
  uint8_t sustain;
  uint8_t loopStart;
  uint8_t loopEnd;
  // The channel's state of it.
  int32_t* point;
  int32_t* tick;
  int32_t* value16;
  int32_t* slope;
  int32_t* out;
  uint8_t* done;
  uint8_t updateFlag;  // CH_VOLUME or CH_PAN: what a step changes
};

EnvelopeView VolumeEnvelopeOf(Channel* channel, const Instrument* instrument);
EnvelopeView PanningEnvelopeOf(Channel* channel, const Instrument* instrument);

// One tick of one envelope. Point counts beyond the points a file stores are limited to
// them, and a loop whose start lies past the last point is not taken.
void StepEnvelope(Channel* channel, const EnvelopeView& envelope);
// Lxx: places the volume envelope at `position` ticks.
void SetVolumeEnvelopePosition(Channel* channel, const Instrument* instrument, int32_t position);
// After a key-off the fadeout level falls by the instrument's fadeout each tick.
void StepFadeout(Channel* channel, const Instrument* instrument);
// Adds the instrument's vibrato to periodDelta; waveform types above 3 play as type 0.
void ApplyAutoVibrato(Channel* channel, const Instrument* instrument);

// Envelope type bits.
enum : uint8_t { ENVELOPE_ON = 1, ENVELOPE_SUSTAIN = 2, ENVELOPE_LOOP = 4 };

// Points of an envelope that may be read: the stored count, at most the points a file holds.
int32_t UsablePointCount(uint8_t pointCount);

}  // namespace xm

#endif
