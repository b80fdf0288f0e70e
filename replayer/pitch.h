// Notes to periods, periods to frequencies, frequencies to 32.32 steps.
#ifndef REPLAYER_PITCH_H
#define REPLAYER_PITCH_H

#include <cstdint>

namespace xm {

// 2^exponent, the integer and fraction powers taken apart (the fraction's by Exp2, then scaled
// as ldexp scales).
double Pow2(double exponent);
// Amiga period of a note (0 and up) moved toward its neighbour by |finetune| / 128 of a semitone.
int32_t NoteToAmigaPeriod(int32_t note, int32_t finetune);
// Linear period: 64 units per semitone, 4608 at note 48.
int32_t LinearNotePeriod(int32_t realNote, int32_t finetune);
// The clocks Amiga periods divide: an XM's (8363 Hz at period 1712), and the PAL Amiga's that
// MOD files were made on (four times 3,546,895 Hz, the replayer's periods being four times finer).
constexpr int32_t AMIGA_CLOCK = 14317056;
constexpr int32_t MOD_AMIGA_CLOCK = 14187580;

// Hertz for period + offset; the caller never passes a zero sum. Linear frequencies that
// do not fit 32 bits saturate at INT32_MAX.
int32_t PeriodToFrequency(int32_t period, int32_t periodDelta, bool linear, int32_t amigaClock = AMIGA_CLOCK);

struct Step {
  uint32_t stepInt;
  uint32_t stepFrac;
};
// 32.32 step of a frequency, raised to 100 Hz from below and held under 256 frames per frame.
Step FrequencyToStep(int32_t frequency, int32_t mixingRate);

}  // namespace xm

#endif
