#include "replayer/pitch.h"

double Pow(double, double) { return 0.0; }
int32_t NoteToAmigaPeriod(int32_t, int32_t) { return 0; }
int32_t LinearNotePeriod(int32_t, int32_t) { return 0; }
int32_t PeriodToFrequency(int32_t, int32_t, bool) { return 0; }
Step FrequencyToStep(int32_t, int32_t) { return {0, 0}; }
