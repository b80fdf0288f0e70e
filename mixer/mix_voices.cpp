#include "mixer/mix_voices.h"

void MixVoices(float*, int32_t) {}
