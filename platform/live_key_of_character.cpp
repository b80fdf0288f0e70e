// The keys a live player answers that are plain characters, the same on every console.
#include "platform/console_live.h"

namespace xm {

// Maps one byte to a live key. Letters match in either case, and '+' and '=' both give GainUp.
// Digits are handled in the default branch; any other byte gives None.
LiveKey LiveKeyOfCharacter(uint8_t character) {
  switch (character) {
    case 'q':
    case 'Q':
      return LiveKey::Quit;
    case ' ':
      return LiveKey::Pause;
    case 'n':
    case 'N':
      return LiveKey::Next;
    case 'p':
    case 'P':
      return LiveKey::Previous;
    case '+':
    case '=':
      return LiveKey::GainUp;
    case '-':
      return LiveKey::GainDown;
    case 's':
    case 'S':
      return LiveKey::Solo;
    case ',':
      return LiveKey::SeekBack;
    case '.':
      return LiveKey::SeekForward;
    case 'i':
    case 'I':
      return LiveKey::Info;
    case 'h':
    case 'H':
    case '?':
      return LiveKey::Help;
    case '<':
      return LiveKey::ChannelsLeft;
    case '>':
      return LiveKey::ChannelsRight;
    default:
      // Digits rely on the ten digit keys following Digit0 in order in LiveKey. For example, '7'
      // gives Digit0 plus 7.
      if (character >= '0' && character <= '9') {
        return static_cast<LiveKey>(static_cast<uint8_t>(LiveKey::Digit0) + (character - '0'));
      }
      return LiveKey::None;
  }
}

}  // namespace xm
