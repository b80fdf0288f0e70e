/*
 * Sets up the voice table so every voice starts idle, keeping only its index and unit step.
 */
#include "mixer/voice.h"

#include <cstring>

namespace xm {

void InitVoiceTable(Voice* voiceTable) {
  std::memset(voiceTable, 0, sizeof(Voice) * MIXED_VOICES);
  for (int i = 0; i < MIXED_VOICES; ++i) {
    voiceTable[i].index = i;
    voiceTable[i].stepInt = 1;
  }
}

}  // namespace xm
