/*
 * Mixes every sounding voice of voiceTable into an interleaved stereo float buffer one frame at a
 * time, as the yardstick the fast mixer must match bit for bit. MixVoicesReference hands each
 * voice with a sample to MixVoiceReference, which splits the frames into passes. A pass ends at
 * the next loop or sample boundary (counted in 8.24 steps), at the end of a gain ramp, or after
 * 2^20 frames. Each frame interpolates two neighbouring values read through ReadFrame, scales them
 * by the ramping or target gains, adds them into the buffer and advances the 32.32 position. After
 * a pass that reaches its boundary the voice stops, wraps or turns, and the state it leaves in the
 * voice is where the next call carries on.
 */
#include "tests/support/test_context.h"
#include "tests/mixer/mix_reference.h"

#include <cmath>

#include "mixer/voice.h"

using namespace xm;

namespace {

// Gains count in 255ths; every gain factor below is rounded from this float reciprocal, not the
// double one, so tests computing 1.0f / 255.0f get the same bits.
const float kOneOver255 = 1.0f / 255.0f;

// The frame before the data, and anything past the spare frames, reads as 0.
int32_t ReadFrame(const Sample* sample, int64_t index) {
  // Indices from length up to length + SAMPLE_SPARE_VALUES - 1 still read the stored data, so
  // interpolation past the last frame uses the spare values; a null data pointer reads as silence
  // everywhere.
  if (sample->data == nullptr || index < 0 || index >= int64_t{sample->length} + SAMPLE_SPARE_VALUES) return 0;
  return sample->data[index];
}

// One signed 32.32 value: whole frames in the high half, 2^-32 units in the low half; posInt -1
// with posFrac 0x80000000 gives -2^31, half a frame below 0.
int64_t PositionOf(const Voice* voice) { return int64_t{voice->posInt} * 4294967296LL + voice->posFrac; }

// The arithmetic shift keeps negative positions, so this undoes PositionOf exactly.
void SetPosition(Voice* voice, int64_t position) {
  voice->posInt = static_cast<int32_t>(position >> 32);
  voice->posFrac = static_cast<uint32_t>(position & 0xFFFFFFFFLL);
}

// Mixes `frames` frames of one voice pass by pass and updates its position, direction and ramp
// state in place; an unlooped voice that reaches its end returns at once and leaves the rest of
// the buffer untouched.
void MixVoiceReference(Voice* voice, float* buffer, int32_t frames) {
  const Sample* sample = voice->sample;
  // Steps of 256 frames per frame and more are capped just below 256.
  uint32_t stepInt = voice->stepInt;
  uint32_t stepFrac = voice->stepFrac;
  // Example: stepInt 1000 becomes 255 with fraction 2^32 - 1, the largest step below 256. The
  // capped step drives both the pass count and the advance.
  if (stepInt > 255) {
    stepInt = 255;
    stepFrac = 0xFFFFFFFFu;
  }
  const int64_t loopStart = sample->loopStart;
  const int64_t loopLength = sample->loopLength;
  const int64_t loopEnd = loopStart + loopLength;
  // Only forward and ping-pong types with a non-zero loop length loop; any other type value, such
  // as 0, ends the voice like an unlooped sample.
  const bool looped = loopLength > 0 && (sample->loopType == LOOP_FORWARD || sample->loopType == LOOP_PINGPONG);
  float* out = buffer;
  int32_t framesToDo = frames;

  while (framesToDo > 0) {
    // 1. Pass length (runs longer than 2^20 frames are cut).
    int32_t passFrames = framesToDo < (1 << 20) ? framesToDo : (1 << 20);

    // 2. Boundary.
    const bool backward = voice->direction == DIR_BACKWARD && sample->loopType == LOOP_PINGPONG;
    const int64_t position = PositionOf(voice);
    int64_t distance;
    if (!backward) {
      // A forward voice whose whole frame lies beyond loopEnd aims at the sample length instead;
      // with posInt exactly at loopEnd the boundary stays loopEnd, so any fraction there makes the
      // distance negative.
      const int64_t boundary = int64_t{voice->posInt} > loopEnd ? int64_t{sample->length} : loopEnd;
      distance = boundary * 4294967296LL - position;
    } else {
      // Only a ping-pong voice going backward measures down to loopStart; the direction field of
      // any other voice is ignored.
      distance = position - loopStart * 4294967296LL;
    }
    bool endsOnBoundary = false;
    // Already past its boundary, as a pass counted in 8.24 can leave a voice by a few 2^-32 units:
    // nothing is mixed and boundary handling follows at once.
    if (distance < 0) {
      passFrames = 0;
      endsOnBoundary = true;
    } else {
      // The count drops the low 8 fraction bits of both distance and step, so the true 32.32
      // position after `count` frames can land slightly short of or past the boundary; the
      // negative-distance case absorbs a landing past it on the next pass.
      const uint64_t distance24 = static_cast<uint64_t>(distance) / 256;
      uint32_t countFrac = stepFrac;
      // The zero step still advances by nothing in the loop below; only the count uses this
      // fraction.
      if (stepInt == 0 && stepFrac == 0) countFrac = 24932236;
      const uint64_t step24 = uint64_t{stepInt} * 16777216 + countFrac / 256;
      // A non-zero step below 256 units of 2^-32 has step24 0 and never cuts the pass at a
      // boundary.
      if (step24 != 0) {
        uint64_t count = distance24 / step24;
        // Rounds up, giving the frames needed to reach or cross the boundary: distance24 10 and
        // step24 4 give 3.
        if (count * step24 < distance24) count += 1;
        // The boundary ends the pass only when it falls within it; otherwise the pass keeps its
        // length and no boundary handling follows.
        if (count <= static_cast<uint64_t>(passFrames)) {
          passFrames = static_cast<int32_t>(count);
          endsOnBoundary = true;
        }
      }
    }

    // 3. Ramp.
    const int32_t boundedFrames = passFrames;
    // A ramp carries on only while the targets equal those it started towards; a gain change, or
    // no ramp left, recomputes it from the current gains.
    if (voice->rampFrames > 0 && voice->gainRight == voice->lastGainRight && voice->gainLeft == voice->lastGainLeft) {
      // the running ramp goes on
    } else {
      voice->lastGainRight = voice->gainRight;
      voice->lastGainLeft = voice->gainLeft;
      // Current gains hold gain × 256; the division truncates. Example: gainRight 64 and
      // curGainRight 5220 (20 × 256 + 100) give dRight 44.
      const int64_t dRight = int64_t{voice->gainRight} - voice->curGainRight / 256;
      const int64_t dLeft = int64_t{voice->gainLeft} - voice->curGainLeft / 256;
      voice->rampDeltaRight =
          dRight != 0 ? static_cast<float>(static_cast<double>(dRight) * static_cast<double>(kOneOver255) *
                                           static_cast<double>(mixerSettings.invRampLength))
                      : 0.0f;
      voice->rampDeltaLeft =
          dLeft != 0 ? static_cast<float>(static_cast<double>(dLeft) * static_cast<double>(kOneOver255) *
                                          static_cast<double>(mixerSettings.invRampLength))
                     : 0.0f;
      // Any difference starts a full ramp of rampLength frames from the current gains.
      if (dRight != 0 || dLeft != 0) {
        voice->rampFrames = mixerSettings.rampLength;
      } else {
        if (voice->rampFrames > 0) {
          // A ramp that had reached its targets snaps onto them exactly, dropping any fraction
          // below one gain unit.
          voice->curGainRight = static_cast<int32_t>(int64_t{voice->gainRight} * 256);
          voice->curGainLeft = static_cast<int32_t>(int64_t{voice->gainLeft} * 256);
        }
        // With no ramp running, the current gains keep any such fraction, which the odd last frame
        // below then shows.
        voice->rampFrames = 0;
      }
    }
    const bool ramping = voice->rampFrames > 0;
    // A ramp shorter than the pass cuts it; the frames after the ramp form the next pass.
    if (ramping && voice->rampFrames < passFrames) passFrames = voice->rampFrames;

    // 4. Mixing, frame by frame.
    double runningLeft = static_cast<float>(static_cast<double>(voice->curGainLeft) * (1.0 / 256.0) *
                                            static_cast<double>(kOneOver255));
    // Running gains start from the current gains, rounded to float and then summed in double.
    double runningRight = static_cast<float>(static_cast<double>(voice->curGainRight) * (1.0 / 256.0) *
                                             static_cast<double>(kOneOver255));
    const double targetLeft = static_cast<float>(static_cast<double>(voice->gainLeft) * static_cast<double>(kOneOver255));
    const double targetRight =
        static_cast<float>(static_cast<double>(voice->gainRight) * static_cast<double>(kOneOver255));
    for (int32_t frame = 0; frame < passFrames; ++frame) {
      // The top 31 fraction bits give a weight in [0, 1); posFrac 0x80000000 gives 0.5.
      const double weight = static_cast<double>(voice->posFrac / 2) / 2147483648.0;
      // posInt can be -1 after a wrap to just below a loop starting at 0; that frame reads 0.
      const int32_t value0 = ReadFrame(sample, voice->posInt);
      const int32_t value1 = ReadFrame(sample, int64_t{voice->posInt} + 1);
      const double value = value0 + weight * (value1 - value0);
      double gainLeft;
      double gainRight;
      if (ramping) {
        gainLeft = runningLeft;
        gainRight = runningRight;
      } else if ((passFrames & 1) != 0 && frame == passFrames - 1) {
        gainLeft = runningLeft;  // the odd last frame: current gains
        gainRight = runningRight;
      } else {
        gainLeft = targetLeft;
        gainRight = targetRight;
      }
      // Each sum is rounded to float per channel, left at even indices and right at odd ones.
      out[0] = static_cast<float>(static_cast<double>(out[0]) + value * gainLeft);
      out[1] = static_cast<float>(static_cast<double>(out[1]) + value * gainRight);
      // Gains step after the frame, so the first ramp frame uses the starting gain.
      if (ramping) {
        runningLeft += static_cast<double>(voice->rampDeltaLeft);
        runningRight += static_cast<double>(voice->rampDeltaRight);
      }
      // Advance: clear the lowest fraction bit, then add (or subtract) the 64-bit step.
      voice->posFrac &= ~1u;
      if (!backward) {
        const uint32_t fraction = voice->posFrac + stepFrac;
        // Unsigned wraparound shows the carry: 0xF0000000 + 0x20000000 gives 0x10000000, below the
        // old fraction, so carry is 1.
        const uint32_t carry = fraction < voice->posFrac ? 1u : 0u;
        voice->posFrac = fraction;
        // The integer part adds in unsigned arithmetic, where wrapping is defined.
        voice->posInt = static_cast<int32_t>(static_cast<uint32_t>(voice->posInt) + stepInt + carry);
      } else {
        // A borrow is needed exactly when the step's fraction exceeds the position's.
        const uint32_t borrow = voice->posFrac < stepFrac ? 1u : 0u;
        voice->posFrac = voice->posFrac - stepFrac;
        voice->posInt = static_cast<int32_t>(static_cast<uint32_t>(voice->posInt) - stepInt - borrow);
      }
      out += 2;
    }
    framesToDo -= passFrames;
    if (ramping && passFrames > 0) {
      // The running gains go back to the gain × 256 scale, rounded with the current rounding mode.
      voice->curGainLeft = static_cast<int32_t>(std::nearbyint(runningLeft * 255.0 * 256.0));
      voice->curGainRight = static_cast<int32_t>(std::nearbyint(runningRight * 255.0 * 256.0));
    }

    // 6. Ramp end.
    if (ramping) {
      voice->rampFrames -= passFrames;
      // At the ramp's end the current gains become the exact targets and the deltas go to zero.
      if (voice->rampFrames == 0) {
        voice->rampDeltaRight = 0.0f;
        voice->rampDeltaLeft = 0.0f;
        voice->curGainLeft = static_cast<int32_t>(int64_t{voice->gainLeft} * 256);
        voice->curGainRight = static_cast<int32_t>(int64_t{voice->gainRight} * 256);
      }
      // A pass cut by the ramp's end never reached its boundary, so the next pass starts without
      // boundary handling.
      if (passFrames < boundedFrames) continue;
    }

    // 7. Boundary handling.
    if (!endsOnBoundary) continue;
    // An unlooped voice ends: with its sample cleared, the table skips it from then on.
    if (!looped) {
      voice->sample = nullptr;
      voice->posInt = 0;
      voice->posFrac = 0;
      return;
    }
    // A forward wrap keeps the fraction and moves the whole frame down by loop lengths: with loop
    // 40+60, posInt 100 becomes 40 and 230 becomes 50.
    if (sample->loopType == LOOP_FORWARD) {
      int64_t integer = int64_t{voice->posInt} - loopLength;
      while (integer >= loopEnd) integer -= loopLength;
      voice->posInt = static_cast<int32_t>(integer);
    } else {
      // A turn mirrors the 32.32 position about the boundary less one unit: 100 × 2^32 + 5 about
      // loopEnd 100 gives 100 × 2^32 - 6, frame 99.
      int64_t turned = PositionOf(voice);
      bool goingBackward = backward;
      // Positions far outside the loop keep turning between the two ends until they land inside,
      // flipping the direction at each turn.
      for (;;) {
        if (goingBackward) {
          turned = 2 * loopStart * 4294967296LL - 1 - turned;
          goingBackward = false;
          if ((turned >> 32) < loopEnd) break;
        } else {
          turned = 2 * loopEnd * 4294967296LL - 1 - turned;
          goingBackward = true;
          if ((turned >> 32) >= loopStart) break;
        }
      }
      SetPosition(voice, turned);
      voice->direction = goingBackward ? DIR_BACKWARD : DIR_FORWARD;
    }
  }
}

}  // namespace

// Voices add into the same frames in table order, and that order fixes the float rounding of the
// sums.
void MixVoicesReference(float* buffer, int32_t frames) {
  if (frames <= 0 || buffer == nullptr) return;
  for (int i = 0; i < MIXED_VOICES; ++i) {
    if (voiceTable[i].sample != nullptr) MixVoiceReference(&voiceTable[i], buffer, frames);
  }
}
