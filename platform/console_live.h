// What a live player adds to the console: the keys it answers, whether standard output is a
// terminal, text in code page 437 shown as the terminal expects it, and short sleeps.
// The program does not use these (they live in their own library, xmconsolelive).
#ifndef PLATFORM_CONSOLE_LIVE_H
#define PLATFORM_CONSOLE_LIVE_H

#include <cstddef>
#include <cstdint>

namespace xm {

enum class LiveKey : uint8_t { None, Escape, Quit, Pause, Left, Right, Next, Previous };

// The next key pressed since the last call, or None. The first call switches the keyboard to
// keys without echo (restored on every way out, as the console layer does).
LiveKey LiveReadKey();

// Whether standard output is a terminal (a console window on Windows).
bool LiveOutputIsTerminal();

// Writes `bytes` bytes to standard output. Bytes from 0x80 up are code page 437 and become
// UTF-8 on a UTF-8 terminal (or '?' where the locale is not UTF-8); control bytes such as
// carriage return and line feed go out as they are.
void LiveWrite(const char* text, size_t bytes);

void LiveSleepMs(uint32_t milliseconds);

}  // namespace xm

#endif
