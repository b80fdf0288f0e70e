// Tells a bare Escape key from the escape sequences that other keys send.
//
// A terminal sends Escape as the single byte ESC, but arrow and function keys as ESC [ ... or
// ESC O x. A bare Escape is an ESC that no further byte follows within ESCAPE_WAIT_MS; a CSI
// sequence is read up to its final byte (0x40..0x7E), an SS3 sequence is one byte more.
// ESC ESC is a bare Escape, and the second ESC starts over.
#ifndef PLATFORM_LINUX_ESCAPE_KEYS_H
#define PLATFORM_LINUX_ESCAPE_KEYS_H

#include <cstdint>

namespace xm {

constexpr int64_t ESCAPE_WAIT_MS = 30;

enum class EscapeState : uint8_t { Idle, AfterEscape, InControlSequence, InSingleShift };

struct EscapeParser {
  EscapeState state;
  int64_t escapeTimeMs;     // when the pending ESC arrived
  uint32_t bareEscapes;     // bare Escapes decided since the last take
};

// Feeds one byte that arrived at `nowMs`.
void EscapeParserFeed(EscapeParser* parser, uint8_t byte, int64_t nowMs);
// Decides a pending ESC whose wait is over at `nowMs`.
void EscapeParserSettle(EscapeParser* parser, int64_t nowMs);
// Bare Escapes decided since the last call; resets the count.
uint32_t EscapeParserTake(EscapeParser* parser);

}  // namespace xm

#endif
