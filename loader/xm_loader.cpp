#include "loader/xm_loader.h"

#include <algorithm>
#include <cstring>

#include "loader/xm_instruments.h"
#include "loader/xm_limits.h"
#include "loader/xm_patterns.h"
#include "loader/xm_read.h"
#include "output/engine.h"
#include "output/player.h"
#include "platform/system.h"
#include "replayer/sequencer.h"
#include "xmplayer/xmplayer.h"

namespace xm {

namespace {

constexpr char MAGIC_TEXT[] = "Extended Module: ";
constexpr int MAGIC_BYTES = 17;
constexpr int32_t HEADER_SIZE_OFFSET = 60;
// Header size, song length .. channel count, pattern count, instrument count .. order table.
constexpr int SONG_HEADER_BYTES = 4 + 6 + 2 + 264;
constexpr uint8_t START_GLOBAL_VOLUME = 64;

bool ReadMagic(StreamHandle* stream) {
  uint8_t magic[MAGIC_BYTES];
  StreamSeek(stream, 0, 0);
  return ReadExact(stream, magic, MAGIC_BYTES) && std::memcmp(magic, MAGIC_TEXT, MAGIC_BYTES) == 0;
}

// Song length 0 plays order 0 all the same; as 1 it makes order 0 name a pattern that exists.
int16_t PlayableSongLength(uint16_t stored) {
  return static_cast<int16_t>(std::clamp<uint32_t>(stored, 1, XM_MAX_SONG_LENGTH));
}

// Reads the song header and leaves the stream at the first pattern. `storedPatterns` is the
// file's pattern count. False for a short header or more channels than the replayer has.
bool ReadSongHeader(Module* module, StreamHandle* stream, uint32_t* storedPatterns) {
  uint8_t header[SONG_HEADER_BYTES];
  StreamSeek(stream, HEADER_SIZE_OFFSET, 0);
  if (!ReadExact(stream, header, SONG_HEADER_BYTES)) return false;
  const uint32_t headerSize = Le32(header);
  const uint16_t channelCount = Le16(header + 8);
  if (channelCount > XM_MAX_CHANNELS) return false;
  module->songLength = PlayableSongLength(Le16(header + 4));
  const uint16_t restartPosition = Le16(header + 6);
  module->restartPosition = restartPosition < module->songLength ? static_cast<int16_t>(restartPosition) : 0;
  module->channelCount = static_cast<int16_t>(channelCount);
  *storedPatterns = Le16(header + 10);
  // Instruments past 128 can never be named by a cell.
  module->instrumentCount = static_cast<int16_t>(std::min<uint32_t>(Le16(header + 12), XM_MAX_INSTRUMENTS));
  module->songFlags = Le16(header + 14);
  module->defaultSpeed = static_cast<int16_t>(Le16(header + 16));
  module->defaultBpm = std::max<int16_t>(static_cast<int16_t>(Le16(header + 18)), 1);  // 0 gives no tick length
  std::memcpy(module->orderTable, header + 20, sizeof module->orderTable);
  return SeekTo(stream, HEADER_SIZE_OFFSET + static_cast<int64_t>(headerSize));
}

}  // namespace

bool ParseXm(Module* module, StreamHandle* stream) {
  if (!ReadMagic(stream)) return false;
  module->tickHandler = PlayerTick;
  module->initialGlobalVolume = START_GLOBAL_VOLUME;
  uint32_t storedPatterns;
  if (!ReadSongHeader(module, stream, &storedPatterns)) return false;
  if (!LoadPatterns(module, stream, storedPatterns)) return false;
  return LoadInstruments(module, stream);
}

Module* LoadModule(const StreamCallbacks* callbacks, void* source, XmSampleDecoder decoder, XmLoadInfo* info) {
  if (info) *info = XmLoadInfo{};
  auto* module = static_cast<Module*>(HeapAllocZeroed(sizeof(Module)));
  if (!module) return nullptr;
  StreamHandle* stream = StreamOpen(callbacks, source);
  if (!stream) {
    HeapRelease(module);
    return nullptr;
  }
  module->sampleDecoder = decoder;
  const bool parsed = ParseXm(module, stream);
  StreamClose(stream);
  if (!parsed) {
    FreeModule(module);  // no player has seen it
    return nullptr;
  }
  return module;
}

void FreeModule(Module* module) {
  if (module->instruments) {
    for (int32_t index = 0; index < module->instrumentCount; ++index) {
      Instrument& instrument = module->instruments[index];
      for (int32_t slot = 0; slot < instrument.sampleCount; ++slot) {
        Sample* sample = instrument.samples[slot];
        if (!sample) continue;
        if (sample->data) HeapRelease(sample->data);
        HeapRelease(sample);
      }
    }
    HeapRelease(module->instruments);
  }
  if (module->patterns) {
    for (int32_t index = 0; index < module->patternSlots; ++index) {
      if (module->patterns[index].cells) HeapRelease(module->patterns[index].cells);
    }
    HeapRelease(module->patterns);
  }
  HeapRelease(module);
}

}  // namespace xm

XmModule* XmLoadModule(void* source, XmSampleDecoder decoder) {
  return xm::LoadModule(xm::ProcessStreamCallbacks(), source, decoder, nullptr);
}

bool XmFreeModule(XmModule* module) {
  if (!module) return false;
  // Whatever plays this module stops first (the classic player or any other); players that
  // play other modules, perhaps on other threads, are left alone.
  if (module->player) xm::StopEngine(module->player);
  xm::FreeModule(module);
  return true;
}
