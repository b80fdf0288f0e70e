#include "loader/xm_loader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "loader/mod_loader.h"
#include "loader/other_formats.h"
#include "loader/xm_instruments.h"
#include "loader/xm_limits.h"
#include "loader/xm_patterns.h"
#include "loader/xm_read.h"
#include "platform/system.h"
#include "xmplayer/xmplayer.h"

namespace xm {

namespace {

constexpr char MAGIC_TEXT[] = "Extended Module: ";
constexpr int MAGIC_BYTES = 17;
constexpr int32_t HEADER_SIZE_OFFSET = 60;
// Header size, song length .. channel count, pattern count, instrument count .. order table.
constexpr int SONG_HEADER_BYTES = 4 + 6 + 2 + 264;
constexpr uint8_t START_GLOBAL_VOLUME = 64;
static_assert(HEADER_SIZE_OFFSET + SONG_HEADER_BYTES == XM_FIXED_HEADER_BYTES, "the fixed header ends with the order table");

// Song length 0 plays order 0 all the same; as 1 it makes order 0 name a pattern that exists.
int16_t PlayableSongLength(uint16_t stored) {
  return static_cast<int16_t>(std::clamp<uint32_t>(stored, 1, XM_MAX_SONG_LENGTH));
}

// Reads the fixed header, from right after the magic text, into the module and leaves the
// stream at the first pattern. False for a short header or more channels than the replayer has.
bool ReadSongHeader(Module* module, XmReader* reader) {
  static_assert(MAGIC_BYTES + offsetof(FixedHeader, songHeader) == HEADER_SIZE_OFFSET, "the song header's place");
  static_assert(sizeof(FixedHeader{}.songHeader) == SONG_HEADER_BYTES, "the song header's size");
  if (!ReadExact(reader, &module->fixedHeader, sizeof(FixedHeader))) return Refuse(reader, XM_LOAD_HEADER_CUT);
  const uint8_t* header = module->fixedHeader.songHeader;
  const uint32_t headerSize = Le32(header);
  const uint16_t channelCount = Le16(header + 8);
  if (channelCount > XM_MAX_CHANNELS) return Refuse(reader, XM_LOAD_TOO_MANY_CHANNELS);
  module->songLength = PlayableSongLength(Le16(header + 4));
  const uint16_t restartPosition = Le16(header + 6);
  module->restartPosition = restartPosition < module->songLength ? static_cast<int16_t>(restartPosition) : 0;
  module->channelCount = static_cast<int16_t>(channelCount);
  // Instruments past 128 can never be named by a cell.
  module->instrumentCount = static_cast<int16_t>(std::min<uint32_t>(Le16(header + 12), XM_MAX_INSTRUMENTS));
  module->songFlags = Le16(header + 14);
  module->defaultSpeed = static_cast<int16_t>(Le16(header + 16));
  module->defaultBpm = std::max<int16_t>(static_cast<int16_t>(Le16(header + 18)), 1);  // 0 gives no tick length
  std::memcpy(module->orderTable, header + 20, sizeof module->orderTable);
  ExpectEnd(reader, HEADER_SIZE_OFFSET + static_cast<int64_t>(headerSize));
  return SeekTo(reader, HEADER_SIZE_OFFSET + static_cast<int64_t>(headerSize));
}

// Where the stream ends for this load: where the read that came short stopped, or where a
// seek to its end finds the end when that is sooner (a read that began past the end). A stream
// whose read failed part-way may hold more bytes after it; the load never saw them.
int64_t BytesHeld(const XmReader& reader) {
  StreamSeek(reader.stream, 0, 2);
  const int64_t end = std::max<int64_t>(StreamTell(reader.stream), reader.furthestByte);
  return std::min(end, reader.endedAt);
}

}  // namespace

bool ParseXm(Module* module, XmReader* reader) {
  // Compares the bytes the file has with the magic text: a file that ends inside the text is
  // one cut inside its header.
  uint8_t header[MOD_HEADER_BYTES];
  SeekTo(reader, 0);
  const int32_t got = ReadUpTo(reader, header, MAGIC_BYTES);
  if (got == 0) return Refuse(reader, XM_LOAD_NO_SOURCE);  // a source without a single byte
  if (std::memcmp(header, MAGIC_TEXT, static_cast<size_t>(got)) != 0) {
    // Another format's header, up to the size of a MOD file's.
    const int32_t held = got == MAGIC_BYTES ? got + ReadUpTo(reader, header + got, MOD_HEADER_BYTES - got) : got;
    return ParseOtherFormat(module, reader, header, held);
  }
  if (got < MAGIC_BYTES) return Refuse(reader, XM_LOAD_HEADER_CUT);
  module->initialGlobalVolume = START_GLOBAL_VOLUME;
  if (!ReadSongHeader(module, reader)) return false;
  if (!LoadPatterns(module, reader, StoredPatternCount(module->fixedHeader))) return false;
  return LoadInstruments(module, reader);
}

Module* LoadModule(const StreamCallbacks* callbacks, void* source, XmSampleDecoder decoder, XmLoadInfo* info) {
  XmLoadInfo found{};
  found.structSize = sizeof found;
  found.result = XM_ERROR_OUT_OF_MEMORY;
  auto* module = static_cast<Module*>(HeapAllocZeroed(sizeof(Module)));
  StreamHandle* stream = module ? StreamOpen(callbacks, source) : nullptr;
  if (module && !stream) {
    HeapRelease(module);
    module = nullptr;
    found.result = XM_LOAD_NO_SOURCE;
  }
  if (stream) {
    module->sampleDecoder = decoder;
    XmReader reader = {stream, 0, 0, 0, false, 0, XM_ERROR_OUT_OF_MEMORY};
    const bool parsed = ParseXm(module, &reader);
    found.result = parsed ? (reader.ended ? XM_LOAD_TRUNCATED : XM_OK) : reader.refusal;
    if (found.result == XM_LOAD_TRUNCATED || found.result == XM_LOAD_HEADER_CUT) {
      found.truncated = parsed;
      found.bytesRead = BytesHeld(reader);
      found.bytesExpected = parsed ? reader.expectedEnd : XM_FIXED_HEADER_BYTES;
    }
    StreamClose(stream);
    if (!parsed) {
      FreeModule(module);  // no player has seen it
      module = nullptr;
    }
  }
  if (info) *info = found;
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
