// What playing changes in a loaded song (the finetunes that E5y sets and the global volume
// slide memory), as it stood when the player started it: a seek back starts the song again
// from exactly that state.
#ifndef OUTPUT_SONG_AT_START_H
#define OUTPUT_SONG_AT_START_H

#include <cstdint>

#include "xm_records.h"

namespace xm {

constexpr int32_t kMaxSongInstruments = 128;

struct SongAtStart {
  int8_t finetunes[kMaxSongInstruments][MAX_SAMPLES_PER_INSTRUMENT];
  uint8_t globalVolumeSlideMemory;
};

inline void SaveSongAtStart(SongAtStart* saved, const Module* module) {
  saved->globalVolumeSlideMemory = module->globalVolumeSlideMemory;
  for (int32_t i = 0; i < module->instrumentCount && i < kMaxSongInstruments; ++i) {
    const Instrument& instrument = module->instruments[i];
    for (int32_t s = 0; s < instrument.sampleCount; ++s) saved->finetunes[i][s] = instrument.samples[s]->finetune;
  }
}

inline void RestoreSongAtStart(const SongAtStart* saved, Module* module) {
  module->globalVolumeSlideMemory = saved->globalVolumeSlideMemory;
  for (int32_t i = 0; i < module->instrumentCount && i < kMaxSongInstruments; ++i) {
    Instrument& instrument = module->instruments[i];
    for (int32_t s = 0; s < instrument.sampleCount; ++s) instrument.samples[s]->finetune = saved->finetunes[i][s];
  }
}

}  // namespace xm

#endif
