#include "mixer/voice.h"

#include <cstring>

namespace xm {

Voice voiceTable[MIXED_VOICES];

void InitVoiceTable() {
  std::memset(voiceTable, 0, sizeof(voiceTable));
  for (int i = 0; i < MIXED_VOICES; ++i) {
    voiceTable[i].index = i;
    voiceTable[i].stepInt = 1;
  }
}

}  // namespace xm
