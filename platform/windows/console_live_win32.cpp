// The live player's console calls over KERNEL32: keys from the console's input events (read
// events are never echoed, so the console's mode stays as it was), text to the console or, when
// standard output is redirected, to the file or pipe.
#include <windows.h>

#include "platform/console_live.h"

namespace xm {

namespace {

LiveKey KeyOf(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_ESCAPE:
      return LiveKey::Escape;
    case 'Q':
      return LiveKey::Quit;
    case VK_SPACE:
      return LiveKey::Pause;
    case VK_LEFT:
      return LiveKey::Left;
    case VK_RIGHT:
      return LiveKey::Right;
    case 'N':
      return LiveKey::Next;
    case 'P':
      return LiveKey::Previous;
    default:
      return LiveKey::None;
  }
}

}  // namespace

LiveKey LiveReadKey() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return LiveKey::None;
  for (;;) {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(input, &pending) || pending == 0) return LiveKey::None;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(input, &record, 1, &read) || read == 0) return LiveKey::None;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    LiveKey key = KeyOf(record.Event.KeyEvent);
    if (key != LiveKey::None) return key;
  }
}

bool LiveOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// The console shows code page 437 bytes as they are.
void LiveWrite(const char* text, size_t bytes) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (LiveOutputIsTerminal()) {
    WriteConsoleA(output, text, static_cast<DWORD>(bytes), &written, nullptr);
  } else {
    WriteFile(output, text, static_cast<DWORD>(bytes), &written, nullptr);
  }
}

void LiveSleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace xm
