// Console, keyboard and process calls of the front end.
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

#include <cstdint>

namespace xm {

typedef void* ConsoleOutput;
typedef void* WindowHandle;

ConsoleOutput ConsoleGetOutput();
WindowHandle ConsoleGetWindow();
void ConsoleSetTitle(const char* title);
// Writes `bytes` code page 437 bytes in one call.
bool ConsoleWrite(ConsoleOutput output, const void* text, uint32_t bytes, uint32_t* written);
// Non-zero when Escape is down now or was pressed since the last query.
int16_t KeyEscapeState();
// Writes a message for the user beside the console screen: standard error (a terminal's
// console only; the Windows console has none).
void ConsoleWriteError(const char* text, uint32_t bytes);
WindowHandle ForegroundWindow();
[[noreturn]] void ProcessExit(uint32_t code);
// Windows, first thing at the program's own entry point: what the C runtime's start-up code
// would have done (static constructors, the x87 unit's state).
void ProcessStart();

}  // namespace xm

#endif
