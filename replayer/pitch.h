// Notes to periods, periods to frequencies, frequencies to 32.32 steps.
#ifndef REPLAYER_PITCH_H
#define REPLAYER_PITCH_H

#include <cstdint>

double Pow(double base, double exponent);
int32_t NoteToAmigaPeriod(int32_t note, int32_t finetune);
int32_t LinearNotePeriod(int32_t realNote, int32_t finetune);
int32_t PeriodToFrequency(int32_t period, int32_t periodDelta, bool linear);

struct Step {
  uint32_t stepInt;
  uint32_t stepFrac;
};
Step FrequencyToStep(int32_t frequency, int32_t mixingRate);

#endif
