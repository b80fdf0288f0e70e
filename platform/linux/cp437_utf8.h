// Code page 437 text as UTF-8, for terminals that expect UTF-8.
#ifndef PLATFORM_LINUX_CP437_UTF8_H
#define PLATFORM_LINUX_CP437_UTF8_H

#include <cstddef>
#include <cstdint>

namespace xm {

// The character each code page 437 byte stands for on screen. Byte 0x00 shows as a blank.
extern const uint16_t cp437CodePoints[256];

// At most 3 UTF-8 bytes per code page 437 byte.
constexpr size_t CP437_UTF8_MAX_BYTES_PER_BYTE = 3;

// Writes the UTF-8 form of `bytes` bytes of `text` to `out` (room for
// CP437_UTF8_MAX_BYTES_PER_BYTE * bytes) and returns its length. When `keepLineFeeds` is set,
// 0x0A stays a line feed; otherwise every byte becomes its glyph.
size_t Cp437ToUtf8(const uint8_t* text, size_t bytes, bool keepLineFeeds, char* out);

}  // namespace xm

#endif
