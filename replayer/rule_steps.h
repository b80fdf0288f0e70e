// Effect steps whose outcome depends on the rules a song plays by or on the kind of file it
// came from; row processing and tick processing both use them.
#ifndef REPLAYER_RULE_STEPS_H
#define REPLAYER_RULE_STEPS_H

#include "replayer/channel.h"

namespace xm {

// One vibrato step (ApplyVibrato). With Amiga periods the classic rules raise the pitch in the
// first half of the cycle; the tracker rules lower it first, as with linear periods.
void Vibrato(const Module* module, Channel* channel);

// A MOD's periods stay inside the three octaves of its tracker (113..856 in its own units)
// after a portamento; an XM's are not limited.
void KeepModPeriodInRange(const Module* module, Channel* channel);

// One tick of 7xy (ApplyTremolo). The tracker's ramp (E71) is the vibrato's: it falls through
// the cycle's second half unless the channel's vibrato stands in its own second half; the
// classic rules' ramp rises through both halves.
void Tremolo(const Module* module, Channel* channel);

// One tick of Txy. The classic rules silence the off ticks through the volume offset; the
// tracker's tremor acts on ticks 1 to speed - 1 only and latches its state (TremorLatch).
void Tremor(const Module* module, Channel* channel);

// By the tracker rules an off tick of the tremor holds the channel silent, on the rows after
// it too, until the tremor turns on again, an instrument starts or the volume column sets a
// volume.
void TremorLatch(const Module* module, Channel* channel);

// Whether a zero parameter of the portamentos 1xx/2xx, the volume slides Axy/5xy/6xy and the
// fine volume slides EAy/EBy recalls the last one. A MOD's tracker kept no such memory: there
// a zero parameter slides by nothing.
bool KeepsSlideMemory(const Module* module);

}  // namespace xm

#endif
