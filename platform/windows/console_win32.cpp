// The console output and process calls over KERNEL32.
#include <windows.h>

#include "platform/console.h"

namespace xm {

ConsoleOutput ConsoleGetOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

WindowHandle ConsoleGetWindow() { return GetConsoleWindow(); }

void ConsoleSetTitle(const char* title) { SetConsoleTitleA(title); }

bool ConsoleWrite(ConsoleOutput output, const void* text, uint32_t bytes, uint32_t* written) {
  DWORD count = 0;
  BOOL ok = WriteConsoleA(static_cast<HANDLE>(output), text, bytes, &count, nullptr);
  *written = count;
  return ok != 0;
}

// Ends at once, without the libraries' detach code: with a sound server that hangs, the
// audio driver's threads are stuck in it, and detaching under them can crash (seen under
// Wine: a segmentation fault instead of exit code 0).
void ProcessExit(uint32_t code) {
  TerminateProcess(GetCurrentProcess(), code);
  ExitProcess(code);
}

}  // namespace xm
