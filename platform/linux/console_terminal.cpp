#include <unistd.h>

#include <cstdlib>

#include "platform/console.h"

// Placeholder until the terminal layer lands.
ConsoleOutput ConsoleGetOutput() { return nullptr; }
WindowHandle ConsoleGetWindow() { return nullptr; }
void ConsoleSetTitle(const char*) {}
bool ConsoleWrite(ConsoleOutput, const void* text, uint32_t bytes, uint32_t* written) {
  *written = static_cast<uint32_t>(write(1, text, bytes));
  return true;
}
int16_t KeyEscapeState() { return 0; }
WindowHandle ForegroundWindow() { return nullptr; }
void ProcessExit(uint32_t code) { std::exit(static_cast<int>(code)); }
