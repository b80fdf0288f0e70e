#ifndef APP_PANEL_H
#define APP_PANEL_H

#include <cstdint>

namespace xm {

constexpr int32_t CONSOLE_TITLE_BYTES = 51;
constexpr int32_t CONSOLE_PANEL_BYTES = 396;  // 11 lines of 36 bytes, code page 437

extern const char consoleTitle[CONSOLE_TITLE_BYTES + 1];
extern const uint8_t consolePanel[CONSOLE_PANEL_BYTES];

}  // namespace xm

#endif
