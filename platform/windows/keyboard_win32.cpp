// The keyboard and foreground window over USER32.
#include <windows.h>

#include "platform/console.h"

namespace xm {

int16_t KeyEscapeState() { return static_cast<int16_t>(GetAsyncKeyState(VK_ESCAPE)); }

WindowHandle ForegroundWindow() { return GetForegroundWindow(); }

}  // namespace xm
