/*
 * Counts bare Escape presses in a terminal's byte stream with a four-state machine kept in
 * EscapeParser. Feed moves the state on with each byte and its arrival time. Settle decides a
 * pending ESC once ESCAPE_WAIT_MS has passed with no byte after it. Take hands over the count and
 * clears it. Settle has to be called while no bytes arrive; otherwise an Escape pressed last is
 * counted only when the next byte comes.
 */
#include "platform/linux/escape_keys.h"

namespace xm {

namespace {
constexpr uint8_t ESC = 0x1B;
// These are the final bytes of a CSI sequence; every other byte keeps the parser inside the
// sequence.
bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
}  // namespace

void EscapeParserFeed(EscapeParser* parser, uint8_t byte, int64_t nowMs) {
  switch (parser->state) {
    case EscapeState::Idle:
      if (byte == ESC) {
        parser->state = EscapeState::AfterEscape;
        parser->escapeTimeMs = nowMs;
      }
      return;
    case EscapeState::AfterEscape:
      if (nowMs - parser->escapeTimeMs >= ESCAPE_WAIT_MS) {
        // The byte came too late to belong to the ESC.
        ++parser->bareEscapes;
        parser->state = EscapeState::Idle;
        // The byte is fed again from Idle, so a late ESC opens a new wait and any other late byte
        // is dropped.
        EscapeParserFeed(parser, byte, nowMs);
      } else if (byte == ESC) {
        ++parser->bareEscapes;
        parser->escapeTimeMs = nowMs;  // the second ESC starts over
      } else if (byte == '[') {
        parser->state = EscapeState::InControlSequence;
      } else if (byte == 'O') {
        parser->state = EscapeState::InSingleShift;
      } else {
        parser->state = EscapeState::Idle;  // Alt with a key, not Escape
      }
      return;
    case EscapeState::InControlSequence:
      if (IsFinalByte(byte)) parser->state = EscapeState::Idle;
      return;
    case EscapeState::InSingleShift:
      parser->state = EscapeState::Idle;
      return;
  }
}

void EscapeParserSettle(EscapeParser* parser, int64_t nowMs) {
  if (parser->state == EscapeState::AfterEscape && nowMs - parser->escapeTimeMs >= ESCAPE_WAIT_MS) {
    ++parser->bareEscapes;
    parser->state = EscapeState::Idle;
  }
}

uint32_t EscapeParserTake(EscapeParser* parser) {
  uint32_t count = parser->bareEscapes;
  parser->bareEscapes = 0;
  return count;
}

}  // namespace xm
