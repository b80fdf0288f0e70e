/*
 * Decodes terminal bytes into LiveKey values for the live player. It uses the same ESC timing as
 * escape_keys.cpp, but fills a fixed queue with keys instead of a count. LiveKeyFeed decides keys
 * as bytes arrive: plain bytes go through LiveKeyOfCharacter, arrows come from CSI or SS3
 * sequences, and other sequences are swallowed. LiveKeySettle must run while input is idle so that
 * a lone ESC becomes Escape. LiveKeyTake pops keys oldest first.
 */
#include "platform/linux/live_keys.h"

namespace xm {

namespace {

constexpr uint8_t ESC = 0x1B;

void Push(LiveKeyParser* parser, LiveKey key) {
  // None is never queued, so a None from LiveKeyTake means the queue is empty. A key that arrives
  // while LIVE_KEY_QUEUE keys are already queued is lost.
  if (key == LiveKey::None || parser->queued >= LIVE_KEY_QUEUE) return;
  parser->queue[parser->queued++] = key;
}

LiveKey ArrowKey(uint8_t finalByte) {
  if (finalByte == 'C') return LiveKey::Right;
  if (finalByte == 'D') return LiveKey::Left;
  return LiveKey::None;
}

}  // namespace

void LiveKeyFeed(LiveKeyParser* parser, uint8_t byte, int64_t nowMs) {
  switch (parser->state) {
    case EscapeState::Idle:
      if (byte == ESC) {
        parser->state = EscapeState::AfterEscape;
        parser->escapeTimeMs = nowMs;
      } else {
        Push(parser, LiveKeyOfCharacter(byte));
      }
      return;
    case EscapeState::AfterEscape:
      if (nowMs - parser->escapeTimeMs >= ESCAPE_WAIT_MS) {
        // Too late to belong to the ESC.
        Push(parser, LiveKey::Escape);
        parser->state = EscapeState::Idle;
        LiveKeyFeed(parser, byte, nowMs);
      } else if (byte == ESC) {
        Push(parser, LiveKey::Escape);
        parser->escapeTimeMs = nowMs;
      } else if (byte == '[') {
        parser->state = EscapeState::InControlSequence;
        parser->sequenceLength = 0;
      } else if (byte == 'O') {
        parser->state = EscapeState::InSingleShift;
      } else {
        parser->state = EscapeState::Idle;  // Alt with a key: neither Escape nor the key
      }
      return;
    case EscapeState::InControlSequence:
      if (byte >= 0x40 && byte <= 0x7E) {
        // A bare arrow only: with parameters (Shift, Ctrl) it is another key.
        if (parser->sequenceLength == 0) Push(parser, ArrowKey(byte));
        parser->state = EscapeState::Idle;
      } else {
        ++parser->sequenceLength;
      }
      return;
    case EscapeState::InSingleShift:
      Push(parser, ArrowKey(byte));
      parser->state = EscapeState::Idle;
      return;
  }
}

void LiveKeySettle(LiveKeyParser* parser, int64_t nowMs) {
  if (parser->state == EscapeState::AfterEscape && nowMs - parser->escapeTimeMs >= ESCAPE_WAIT_MS) {
    Push(parser, LiveKey::Escape);
    parser->state = EscapeState::Idle;
  }
}

LiveKey LiveKeyTake(LiveKeyParser* parser) {
  if (parser->queued == 0) return LiveKey::None;
  LiveKey key = parser->queue[0];
  // Shifts the remaining keys down one place so the oldest always sits at index 0.
  for (int i = 1; i < parser->queued; ++i) parser->queue[i - 1] = parser->queue[i];
  --parser->queued;
  return key;
}

}  // namespace xm
