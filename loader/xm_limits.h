// What a loaded song may hold. A file beyond one of these is either refused or brought back
// inside it while loading (see README.md beside this file), so nothing later has to check.
#ifndef LOADER_XM_LIMITS_H
#define LOADER_XM_LIMITS_H

#include <cstdint>

#include "xmplayer/xmplayer.h"  // XM_MAX_CHANNELS: the replayer's channel slots; more is refused

namespace xm {

constexpr uint32_t XM_MAX_SONG_LENGTH = 256;  // the order table's size
constexpr uint32_t XM_MAX_PATTERNS = 256;     // an order entry is one byte: later patterns are unreachable
constexpr uint32_t XM_MAX_ROWS = 256;         // rows per pattern
constexpr uint32_t XM_MAX_INSTRUMENTS = 128;  // a cell names instruments 1..128 only
constexpr uint32_t XM_MAX_SAMPLES = 16;       // samples per instrument; more is refused
constexpr uint32_t XM_FILLER_ROWS = 64;       // rows of a pattern the order table names but the file lacks
constexpr int64_t XM_FIXED_HEADER_BYTES = 336;  // magic text to order table: a shorter file cannot load

}  // namespace xm

#endif
