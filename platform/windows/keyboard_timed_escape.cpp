// Test builds only: Escape is pressed, with the console in front, XM_ESCAPE_AFTER_MS after the
// first key query. Headless runs under Wine get no keys at all, yet the way out through
// Escape (stop, free, exit code 0) must be seen to work there.
#include <windows.h>

#include "platform/console.h"

namespace xm {

#ifndef XM_ESCAPE_AFTER_MS
#error "XM_ESCAPE_AFTER_MS must be defined"
#endif

namespace {
bool started;
DWORD firstQueryMs;
}  // namespace

int16_t KeyEscapeState() {
  DWORD now = GetTickCount();
  if (!started) {
    started = true;
    firstQueryMs = now;
  }
  return now - firstQueryMs >= XM_ESCAPE_AFTER_MS ? 1 : 0;
}

WindowHandle ForegroundWindow() { return GetConsoleWindow(); }

}  // namespace xm
