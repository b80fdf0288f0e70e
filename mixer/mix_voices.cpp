// The voice mixer: cuts each sounding voice's frames into passes that end at a loop boundary
// or a ramp end, decides the gain ramps, and hands each pass to a kernel. Runs on the
// rendering thread: allocates nothing, locks nothing, and its per-frame loops only count.
#include "mixer/mix_voices.h"

#include <cstring>

#include "mixer/mix_arithmetic.h"
#include "mixer/mix_kernels.h"
#include "mixer/voice.h"

namespace xm {

namespace {

// Steps are capped just below 256 frames per frame, so the pass count fits the 8.24 form and
// a pass never runs more than 256 frames past its boundary.
constexpr uint64_t kMaxStep = (uint64_t{256} << 32) - 1;
// A zero step (which never moves) counts its passes as the step of 256 Hz at 44,100 Hz.
constexpr uint64_t kZeroStepCounted = 24932236;
// Longer runs are cut; a cut without a boundary or a ramp changes no sample.
constexpr int32_t kMaxPassFrames = 1 << 20;

int64_t MakePosition(int64_t integer, uint32_t fraction) {
  return static_cast<int64_t>((static_cast<uint64_t>(integer) << 32) | fraction);
}

int64_t PositionInteger(int64_t position) { return position >> 32; }

// a - b without overflow traps (positions and boundaries stay far below 2^63 in practice).
int64_t Difference(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int32_t GainTimes256(int32_t gain) { return static_cast<int32_t>(static_cast<uint32_t>(gain) << 8); }

int16_t SampleValueOrZero(const Sample* sample, int64_t index) {
  if (sample->data == nullptr || index < 0 || index >= int64_t{sample->length} + SAMPLE_SPARE_VALUES) return 0;
  return sample->data[index];
}

// One pass of one voice: where its reads start, how they move, where its frames go.
struct PassGeometry {
  const Sample* sample;
  int64_t readPosition;
  int64_t advance;
  float* out;
  // Frames [insideBegin, insideEnd) read inside data[0 .. length + 7]; the others (the frame
  // before a loop that starts at 0, or a voice that a caller left outside its sample) are
  // read one at a time with missing values taken as 0.
  int32_t insideBegin;
  int32_t insideEnd;
};

uint64_t CeilDivide(uint64_t numerator, uint64_t denominator) {
  return numerator / denominator + (numerator % denominator != 0);
}

// ceil(numerator / denominator) for a quotient below 2^21 and products below 2^53, from the
// inverse in double precision (a division costs several times more), made exact by checking
// it against the products.
uint64_t CeilDivideSmall(uint64_t numerator, uint64_t denominator, double inverse) {
  uint64_t quotient = static_cast<uint64_t>(static_cast<double>(numerator) * inverse);
  while (quotient * denominator < numerator) ++quotient;
  while (quotient > 0 && (quotient - 1) * denominator >= numerator) --quotient;
  return quotient;
}

// First frame k in [0, frames] whose read position R0 + k * advance is at or past `bound`
// (moving up) or below it (moving down).
int32_t FirstFrameCrossing(int64_t start, int64_t advance, int64_t bound, int32_t frames) {
  uint64_t k;
  if (advance > 0) {
    if (start >= bound) return 0;
    k = CeilDivide(static_cast<uint64_t>(bound) - static_cast<uint64_t>(start), static_cast<uint64_t>(advance));
  } else if (advance < 0) {
    if (start < bound) return 0;
    k = (static_cast<uint64_t>(start) - static_cast<uint64_t>(bound)) / (0 - static_cast<uint64_t>(advance)) + 1;
  } else {
    return frames;
  }
  return k < static_cast<uint64_t>(frames) ? static_cast<int32_t>(k) : frames;
}

// What stays fixed through one call for one voice: its sample, step and loop.
struct VoiceMotion {
  const Sample* sample;
  uint64_t countStep;  // the step in 8.24, for the pass count
  double inverseCountStep;
  int64_t forwardAdvance;
  int64_t backwardAdvance;
  int64_t stepLowBit;
  int64_t loopStart;
  int64_t loopEnd;
  bool pingPong;
};

VoiceMotion MotionOf(const Voice* voice) {
  const Sample* sample = voice->sample;
  uint64_t step = (uint64_t{voice->stepInt} << 32) | voice->stepFrac;
  if (step > kMaxStep) step = kMaxStep;
  VoiceMotion motion;
  motion.sample = sample;
  motion.countStep = (step != 0 ? step : kZeroStepCounted) >> 8;
  motion.inverseCountStep = motion.countStep != 0 ? 1.0 / static_cast<double>(motion.countStep) : 0.0;
  motion.forwardAdvance = static_cast<int64_t>(step & ~uint64_t{1});
  motion.backwardAdvance = -static_cast<int64_t>((step + 1) & ~uint64_t{1});
  motion.stepLowBit = static_cast<int64_t>(step & 1);
  motion.loopStart = sample->loopStart;
  motion.loopEnd = motion.loopStart + int64_t{sample->loopLength};
  motion.pingPong = sample->loopType == LOOP_PINGPONG;
  return motion;
}

// Reads at positions in [0, ReadEnd) stay inside data[0 .. length + 7]; 0 for no data.
int64_t ReadEnd(const Sample* sample) {
  if (sample->data == nullptr) return 0;
  int64_t lastIndex = int64_t{sample->length} + SAMPLE_SPARE_VALUES - 2;  // reads index and index + 1
  if (lastIndex > INT32_MAX - 1) lastIndex = INT32_MAX - 1;
  return MakePosition(lastIndex + 1, 0);
}

void FindInsideFrames(PassGeometry* pass, int64_t readEnd, int32_t frames) {
  if (readEnd == 0) {  // no data at all
    pass->insideBegin = pass->insideEnd = frames;
    return;
  }
  const int64_t low = 0;
  const int64_t high = readEnd;
  const int64_t start = pass->readPosition;
  const int64_t advance = pass->advance;
  const int64_t last = Difference(start, -(frames - 1) * advance);
  if (start >= low && start < high && last >= low && last < high) {  // the usual case
    pass->insideBegin = 0;
    pass->insideEnd = frames;
    return;
  }
  int32_t begin;
  int32_t end;
  if (advance > 0) {
    begin = FirstFrameCrossing(start, advance, low, frames);
    end = FirstFrameCrossing(start, advance, high, frames);
  } else if (advance < 0) {
    begin = FirstFrameCrossing(start, advance, high, frames);
    end = FirstFrameCrossing(start, advance, low, frames);
  } else {
    const bool inside = start >= low && start < high;
    begin = inside ? 0 : frames;
    end = frames;
  }
  pass->insideBegin = begin;
  pass->insideEnd = end < begin ? begin : end;
}

double SafeFrameValue(const PassGeometry* pass, int32_t frame) {
  const int64_t position = pass->readPosition + frame * pass->advance;
  const int64_t index = PositionInteger(position);
  return InterpolateSample(SampleValueOrZero(pass->sample, index), SampleValueOrZero(pass->sample, index + 1),
                           static_cast<uint32_t>(position));
}

MixSpan SpanOf(const PassGeometry* pass, int32_t first, int32_t end) {
  MixSpan span;
  span.data = pass->sample->data;
  span.dataValues = int64_t{pass->sample->length} + SAMPLE_SPARE_VALUES;
  span.readPosition = pass->readPosition + first * pass->advance;
  span.advance = pass->advance;
  span.out = pass->out + 2 * first;
  span.frames = end - first;
  return span;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// Frames [first, end) of a pass at fixed gain factors.
void MixSteadyFrames(const PassGeometry* pass, int32_t first, int32_t end, double gainLeft, double gainRight,
                     SteadyMixKernel kernel) {
  if (pass->insideBegin <= first && pass->insideEnd >= end) {  // the usual case: every read inside
    if (end > first) {
      const MixSpan span = SpanOf(pass, first, end);
      kernel(&span, gainLeft, gainRight);
    }
    return;
  }
  const int32_t insideBegin = Clamp(pass->insideBegin, first, end);
  const int32_t insideEnd = Clamp(pass->insideEnd, insideBegin, end);
  for (int32_t frame = first; frame < insideBegin; ++frame) {
    AddToFrame(pass->out + 2 * frame, SafeFrameValue(pass, frame), gainLeft, gainRight);
  }
  if (insideEnd > insideBegin) {
    const MixSpan span = SpanOf(pass, insideBegin, insideEnd);
    kernel(&span, gainLeft, gainRight);
  }
  for (int32_t frame = insideEnd; frame < end; ++frame) {
    AddToFrame(pass->out + 2 * frame, SafeFrameValue(pass, frame), gainLeft, gainRight);
  }
}

// All frames of a ramped pass, the running factors moving on after every frame.
void MixRampFrames(const PassGeometry* pass, int32_t frames, double* gainLeft, double* gainRight, double deltaLeft,
                   double deltaRight, RampMixKernel kernel) {
  const int32_t insideBegin = pass->insideBegin;
  const int32_t insideEnd = pass->insideEnd;
  for (int32_t frame = 0; frame < insideBegin; ++frame) {
    AddToFrame(pass->out + 2 * frame, SafeFrameValue(pass, frame), *gainLeft, *gainRight);
    *gainLeft += deltaLeft;
    *gainRight += deltaRight;
  }
  if (insideEnd > insideBegin) {
    const MixSpan span = SpanOf(pass, insideBegin, insideEnd);
    kernel(&span, gainLeft, gainRight, deltaLeft, deltaRight);
  }
  for (int32_t frame = insideEnd; frame < frames; ++frame) {
    AddToFrame(pass->out + 2 * frame, SafeFrameValue(pass, frame), *gainLeft, *gainRight);
    *gainLeft += deltaLeft;
    *gainRight += deltaRight;
  }
}

// The ramp decision at the start of a pass; true while a ramp runs.
bool DecideRamp(Voice* voice, const MixerSettings* settings) {
  if (voice->rampFrames > 0 && voice->gainRight == voice->lastGainRight && voice->gainLeft == voice->lastGainLeft) {
    return true;
  }
  voice->lastGainRight = voice->gainRight;
  voice->lastGainLeft = voice->gainLeft;
  const int64_t differenceRight = int64_t{voice->gainRight} - voice->curGainRight / 256;
  const int64_t differenceLeft = int64_t{voice->gainLeft} - voice->curGainLeft / 256;
  voice->rampDeltaRight = RampDelta(differenceRight, settings->invRampLength, GainFineness(settings));
  voice->rampDeltaLeft = RampDelta(differenceLeft, settings->invRampLength, GainFineness(settings));
  if (differenceRight != 0 || differenceLeft != 0) {
    voice->rampFrames = settings->rampLength;
  } else {
    if (voice->rampFrames > 0) {
      voice->curGainRight = GainTimes256(voice->gainRight);
      voice->curGainLeft = GainTimes256(voice->gainLeft);
    }
    voice->rampFrames = 0;
  }
  return voice->rampFrames > 0;
}

// A voice at zero gains with no ramp running and none to start: makes the ramp decision's
// outcome without its arithmetic (every factor is then 0) and tells whether it applies.
bool AtRestAndSilent(Voice* voice) {
  if (voice->rampFrames != 0 || voice->gainLeft != 0 || voice->gainRight != 0 || voice->curGainLeft != 0 ||
      voice->curGainRight != 0) {
    return false;
  }
  voice->lastGainRight = 0;
  voice->lastGainLeft = 0;
  voice->rampDeltaRight = 0.0f;
  voice->rampDeltaLeft = 0.0f;
  return true;
}

void EndRamp(Voice* voice) {
  voice->rampDeltaRight = 0.0f;
  voice->rampDeltaLeft = 0.0f;
  voice->curGainRight = GainTimes256(voice->gainRight);
  voice->curGainLeft = GainTimes256(voice->gainLeft);
}

// The loop turn at the end of a boundary pass. Repeated wraps and reflections are folded
// into one division, so a position far past its loop costs no more than one just past it.
// False when the voice stops.
bool TakeBoundary(const Sample* sample, int64_t* position, bool* backward) {
  const int64_t loopStart = sample->loopStart;
  const int64_t loopLength = sample->loopLength;
  if (loopLength == 0 || (sample->loopType != LOOP_FORWARD && sample->loopType != LOOP_PINGPONG)) return false;
  if (sample->loopType == LOOP_FORWARD) {
    const int64_t loopEnd = loopStart + loopLength;
    int64_t integer = PositionInteger(*position) - loopLength;
    if (integer >= loopEnd) integer -= ((integer - loopEnd) / loopLength + 1) * loopLength;
    *position = MakePosition(integer, static_cast<uint32_t>(*position));
    return true;
  }
  // Ping-pong, relative to the loop start: a reflection at the start maps p to -1 - p, one
  // at the end maps p to 2 x width - 1 - p (about a point 2^-33 frame inside the boundary).
  const int64_t width = MakePosition(loopLength, 0);
  const int64_t relative = Difference(*position, MakePosition(loopStart, 0));
  // The position as if moving forward after the first turn.
  const int64_t forward = *backward ? -1 - relative : relative;
  int64_t result;
  bool endsBackward;
  if (forward < width) {
    endsBackward = !*backward;
    result = endsBackward ? (width - 1) + (width - forward) : forward;
  } else {
    const uint64_t beyond = static_cast<uint64_t>(forward - width);
    const uint64_t turns = beyond / static_cast<uint64_t>(width);
    const int64_t rest = static_cast<int64_t>(beyond % static_cast<uint64_t>(width));
    endsBackward = (turns & 1) == 0;
    result = endsBackward ? width - 1 - rest : rest;
  }
  *position = static_cast<int64_t>(static_cast<uint64_t>(result) + static_cast<uint64_t>(MakePosition(loopStart, 0)));
  *backward = endsBackward;
  return true;
}

// Frames of the next pass: up to the loop boundary (counted in 8.24), at most `frames`.
int32_t FramesToBoundary(const VoiceMotion* motion, int64_t position, bool backward, int32_t frames,
                         bool* endsOnBoundary) {
  *endsOnBoundary = false;
  int32_t passFrames = frames < kMaxPassFrames ? frames : kMaxPassFrames;
  int64_t distance;
  if (backward) {
    distance = Difference(position, MakePosition(motion->loopStart, 0));
  } else {
    const int64_t boundary = PositionInteger(position) > motion->loopEnd ? int64_t{motion->sample->length}
                                                                         : motion->loopEnd;
    distance = Difference(MakePosition(boundary, 0), position);
  }
  if (distance < 0) {
    // Already at or past the boundary (a pass cut short a hair before it can leave the
    // position a hair beyond): take it at once.
    *endsOnBoundary = true;
    return 0;
  }
  if (motion->countStep != 0) {
    // No boundary within the pass (the usual case for a long sample) needs no division:
    // ceil(d / s) <= n exactly when d <= n x s (below 2^52: n <= 2^20, s < 2^32).
    const uint64_t distance824 = static_cast<uint64_t>(distance) >> 8;
    if (distance824 > static_cast<uint64_t>(passFrames) * motion->countStep) return passFrames;
    const uint64_t untilBoundary = CeilDivideSmall(distance824, motion->countStep, motion->inverseCountStep);
    if (untilBoundary <= static_cast<uint64_t>(passFrames)) {
      *endsOnBoundary = true;
      return static_cast<int32_t>(untilBoundary);
    }
  }
  return passFrames;
}

// The position after `frames` frames (none: unchanged), by the progression of reads.
int64_t AdvancePosition(const VoiceMotion* motion, int64_t position, bool backward, int32_t frames) {
  if (frames == 0) return position;
  const int64_t advance = backward ? motion->backwardAdvance : motion->forwardAdvance;
  return (position & ~int64_t{1}) + frames * advance + motion->stepLowBit;
}

// The gain factors of passes with no ramp running; they hold until the next ramp decision.
struct SteadyGains {
  double pairLeft;  // frames two at a time
  double pairRight;
  double lastLeft;  // an odd last frame
  double lastRight;
};

SteadyGains SteadyGainsOf(const Voice* voice, double fineness) {
  SteadyGains gains;
  gains.pairLeft = TargetGainFactor(voice->gainLeft, fineness);
  gains.pairRight = TargetGainFactor(voice->gainRight, fineness);
  gains.lastLeft = CurrentGainFactor(voice->curGainLeft, fineness);
  gains.lastRight = CurrentGainFactor(voice->curGainRight, fineness);
  return gains;
}

// Whether the factors are not both 0: a factor is 0 exactly for a gain of 0 (a whole gain of
// at least 1 makes at least 1/65280 in single precision). Zero factors add ±0.0 to a buffer
// that never holds -0.0: nothing to mix.
bool PairsSound(const Voice* voice) { return (voice->gainLeft | voice->gainRight) != 0; }
bool LastSounds(const Voice* voice) { return (voice->curGainLeft | voice->curGainRight) != 0; }

// Where a voice is in its sample during a call.
struct Track {
  int64_t position;
  bool backward;
  bool turned;  // a ping-pong boundary was taken: the voice's direction is the track's
};

Track TrackOf(const Voice* voice, const VoiceMotion* motion) {
  Track track;
  track.position = MakePosition(voice->posInt, voice->posFrac);
  // Only a ping-pong loop turns a voice round; in any other sample a backward voice would
  // take its loop start as a boundary over and over without moving on.
  track.backward = motion->pingPong && voice->direction == DIR_BACKWARD;
  track.turned = false;
  return track;
}

void StoreTrack(Voice* voice, const Track* track, const VoiceMotion* motion) {
  if (track->turned && motion->pingPong) voice->direction = track->backward ? DIR_BACKWARD : DIR_FORWARD;
  voice->posInt = static_cast<int32_t>(PositionInteger(track->position));
  voice->posFrac = static_cast<uint32_t>(track->position);
}

void StopVoice(Voice* voice) {
  voice->sample = nullptr;
  voice->posInt = 0;
  voice->posFrac = 0;
}

// MoveOnSilently's passes for a voice going forward in a forward loop (the most common short
// loop), written out for that case alone: the same pass counts, advances and wraps. It stops
// where that no longer holds (a position past the loop's end) and leaves the rest; the frames
// it left.
int32_t MoveOnInForwardLoop(const VoiceMotion* motion, int32_t framesLeft, Track* track) {
  const int64_t loopEnd = motion->loopEnd;
  const int64_t loopLength = motion->loopEnd - motion->loopStart;
  const int64_t end = MakePosition(loopEnd, 0);
  int64_t position = track->position;
  while (framesLeft > 0 && PositionInteger(position) <= loopEnd) {
    const int32_t passFrames = framesLeft < kMaxPassFrames ? framesLeft : kMaxPassFrames;
    const int64_t distance = Difference(end, position);
    int32_t frames = 0;
    if (distance >= 0) {
      const uint64_t distance824 = static_cast<uint64_t>(distance) >> 8;
      if (distance824 > static_cast<uint64_t>(passFrames) * motion->countStep) {
        position = AdvancePosition(motion, position, false, passFrames);
        framesLeft -= passFrames;
        continue;
      }
      frames = static_cast<int32_t>(CeilDivideSmall(distance824, motion->countStep, motion->inverseCountStep));
    }
    position = AdvancePosition(motion, position, false, frames);
    framesLeft -= frames;
    int64_t integer = PositionInteger(position) - loopLength;
    if (integer >= loopEnd) integer -= ((integer - loopEnd) / loopLength + 1) * loopLength;
    position = MakePosition(integer, static_cast<uint32_t>(position));
    track->turned = true;
  }
  track->position = position;
  return framesLeft;
}

// The rest of a call for a voice that adds nothing: its passes only move the position on and
// take their boundaries, a few operations each. False when the voice stops.
bool MoveOnSilently(const VoiceMotion* motion, int32_t framesLeft, Track* track) {
  if (!track->backward && motion->countStep != 0 && motion->sample->loopType == LOOP_FORWARD &&
      motion->sample->loopLength != 0) {
    framesLeft = MoveOnInForwardLoop(motion, framesLeft, track);
  }
  while (framesLeft > 0) {
    bool endsOnBoundary;
    const int32_t passFrames = FramesToBoundary(motion, track->position, track->backward, framesLeft, &endsOnBoundary);
    track->position = AdvancePosition(motion, track->position, track->backward, passFrames);
    framesLeft -= passFrames;
    if (endsOnBoundary) {
      if (!TakeBoundary(motion->sample, &track->position, &track->backward)) return false;
      track->turned = true;
    }
  }
  return true;
}

// A whole call of a voice at rest at zero gains.
void MoveVoiceOnSilently(Voice* voice, int32_t frames) {
  const VoiceMotion motion = MotionOf(voice);
  Track track = TrackOf(voice, &motion);
  if (!MoveOnSilently(&motion, frames, &track)) return StopVoice(voice);
  StoreTrack(voice, &track, &motion);
}

// `gain` plus `delta`, `frames` times one after the other, as the ramp kernels add them: one
// multiplication where every partial sum is exact (RampSumsExact), else one addition a frame.
double StepRampGain(double gain, double delta, int32_t frames) {
  if (delta == 0.0 || frames <= 0) return gain;
  if (RampSumsExact(gain, delta, frames)) return gain + frames * delta;
  for (int32_t frame = 0; frame < frames; ++frame) gain += delta;
  return gain;
}

// The running gain factors of a ramp moved on by `frames` frames, as the ramp kernels move them.
void StepRampGains(int32_t frames, double* gainLeft, double* gainRight, double deltaLeft, double deltaRight) {
  *gainLeft = StepRampGain(*gainLeft, deltaLeft, frames);
  *gainRight = StepRampGain(*gainRight, deltaRight, frames);
}

void ScaleSteadyGains(SteadyGains* gains, double scale) {
  gains->pairLeft *= scale;
  gains->pairRight *= scale;
  gains->lastLeft *= scale;
  gains->lastRight *= scale;
}

// One voice's call. A null `buffer` only moves the voice on: the same passes, boundaries and
// ramp steps, nothing added. `channelGain` scales what the voice adds (1: as it is).
void MixVoice(Voice* voice, const MixerSettings* settings, float* buffer, int32_t frames, const MixKernels* kernels,
              double channelGain) {
  const VoiceMotion motion = MotionOf(voice);
  Track track = TrackOf(voice, &motion);
  float* out = buffer;
  int32_t framesLeft = frames;
  // Gains cannot change within a call: the ramp decision is made at the first pass and again
  // after a ramp ends; any other pass would find it unchanged.
  bool decide = true;
  bool ramping = false;
  SteadyGains steady{};  // set by the first ramp decision, before any pass uses it
  int64_t readEnd = -1;  // found at the first pass that mixes

  while (framesLeft > 0) {
    if (decide) {
      decide = false;
      ramping = DecideRamp(voice, settings);
      if (!ramping) {
        // No ramp starts again within a call: without a buffer the rest only moves on.
        if (!buffer || (!PairsSound(voice) && !LastSounds(voice))) {
          if (!MoveOnSilently(&motion, framesLeft, &track)) return StopVoice(voice);
          break;
        }
        steady = SteadyGainsOf(voice, GainFineness(settings));
        if (channelGain != 1.0) ScaleSteadyGains(&steady, channelGain);
      }
    }
    bool endsOnBoundary;
    int32_t passFrames = FramesToBoundary(&motion, track.position, track.backward, framesLeft, &endsOnBoundary);
    const int32_t boundedFrames = passFrames;
    if (ramping && voice->rampFrames < passFrames) passFrames = voice->rampFrames;

    if (passFrames > 0 && !buffer) {
      // Only a ramp runs here (see the decision above): its gains step on, nothing is added.
      const double fineness = GainFineness(settings);
      double gainLeft = CurrentGainFactor(voice->curGainLeft, fineness);
      double gainRight = CurrentGainFactor(voice->curGainRight, fineness);
      StepRampGains(passFrames, &gainLeft, &gainRight, voice->rampDeltaLeft, voice->rampDeltaRight);
      voice->curGainLeft = CurrentGainFromFactor(gainLeft, fineness);
      voice->curGainRight = CurrentGainFromFactor(gainRight, fineness);
      track.position = AdvancePosition(&motion, track.position, track.backward, passFrames);
      framesLeft -= passFrames;
    } else if (passFrames > 0) {
      PassGeometry pass;
      pass.sample = motion.sample;
      pass.readPosition = track.position & ~int64_t{1};
      pass.advance = track.backward ? motion.backwardAdvance : motion.forwardAdvance;
      pass.out = out;
      if (readEnd < 0) readEnd = ReadEnd(motion.sample);
      FindInsideFrames(&pass, readEnd, passFrames);
      if (ramping) {
        const double fineness = GainFineness(settings);
        double gainLeft = CurrentGainFactor(voice->curGainLeft, fineness);
        double gainRight = CurrentGainFactor(voice->curGainRight, fineness);
        if (channelGain == 1.0) {
          MixRampFrames(&pass, passFrames, &gainLeft, &gainRight, voice->rampDeltaLeft, voice->rampDeltaRight,
                        kernels->ramp);
        } else {
          // The kernel takes scaled factors; the voice keeps its own ramp's.
          double scaledLeft = gainLeft * channelGain;
          double scaledRight = gainRight * channelGain;
          MixRampFrames(&pass, passFrames, &scaledLeft, &scaledRight, voice->rampDeltaLeft * channelGain,
                        voice->rampDeltaRight * channelGain, kernels->ramp);
          StepRampGains(passFrames, &gainLeft, &gainRight, voice->rampDeltaLeft, voice->rampDeltaRight);
        }
        voice->curGainLeft = CurrentGainFromFactor(gainLeft, fineness);
        voice->curGainRight = CurrentGainFromFactor(gainRight, fineness);
      } else {
        // Frames go two at a time at the target factors; an odd last frame takes the
        // current factors, which equal them whenever no ramp runs.
        const bool oddLast = (passFrames & 1) != 0 &&
                             (steady.lastLeft != steady.pairLeft || steady.lastRight != steady.pairRight);
        const int32_t pairedFrames = oddLast ? passFrames - 1 : passFrames;
        if (PairsSound(voice)) {
          MixSteadyFrames(&pass, 0, pairedFrames, steady.pairLeft, steady.pairRight, kernels->steady);
        }
        if (oddLast && LastSounds(voice)) {
          MixSteadyFrames(&pass, pairedFrames, passFrames, steady.lastLeft, steady.lastRight, kernels->steady);
        }
      }
      track.position = AdvancePosition(&motion, track.position, track.backward, passFrames);
      out += 2 * passFrames;
      framesLeft -= passFrames;
    }

    if (ramping) {
      voice->rampFrames -= passFrames;
      if (voice->rampFrames == 0) {
        EndRamp(voice);
        decide = true;
      }
      if (passFrames < boundedFrames) continue;
    }
    if (endsOnBoundary) {
      if (!TakeBoundary(motion.sample, &track.position, &track.backward)) return StopVoice(voice);
      track.turned = true;
    }
  }
  StoreTrack(voice, &track, &motion);
}

}  // namespace

void MixVoices(Voice* voiceTable, const MixerSettings* settings, float* buffer, int32_t frames) {
  if (frames <= 0 || buffer == nullptr) return;
  const MixKernels* kernels = ActiveMixKernels();
  for (int32_t i = 0; i < MIXED_VOICES; ++i) {
    Voice* voice = &voiceTable[i];
    if (voice->sample == nullptr) continue;
    // About half of all voices are at rest at zero gains (the old voice of a hand-over runs on
    // until its sample ends): they only move on.
    if (AtRestAndSilent(voice)) {
      MoveVoiceOnSilently(voice, frames);
    } else if (settings->mutedChannels == 0 && !settings->channelGainsSet) {
      MixVoice(voice, settings, buffer, frames, kernels, 1.0);
    } else {
      const int32_t channel = i % MIXER_CHANNELS;
      const bool muted = (settings->mutedChannels >> channel & 1u) != 0;
      const double gain = settings->channelGainsSet ? settings->channelGains[channel] : 1.0;
      MixVoice(voice, settings, muted ? nullptr : buffer, frames, kernels, gain);
    }
  }
}

void MoveVoicesOn(Voice* voiceTable, const MixerSettings* settings, int32_t frames) {
  if (frames <= 0) return;
  for (int32_t i = 0; i < MIXED_VOICES; ++i) {
    Voice* voice = &voiceTable[i];
    if (voice->sample == nullptr) continue;
    if (AtRestAndSilent(voice)) {
      MoveVoiceOnSilently(voice, frames);
    } else {
      MixVoice(voice, settings, nullptr, frames, nullptr, 1.0);
    }
  }
}

}  // namespace xm
