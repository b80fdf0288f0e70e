// What the console layer tells the live player's layer about the terminal (Linux only).
#ifndef PLATFORM_LINUX_TERMINAL_STATE_H
#define PLATFORM_LINUX_TERMINAL_STATE_H

#include <cstdint>

namespace xm {

// How many times the process was continued (SIGCONT) so far: after an outside stop the shell
// may have put its own mode on the terminal, which the next key poll replaces.
uint32_t TerminalContinues();

// Applies the keys' mode if it is due (at the start, after a stop, once in the foreground);
// true when keys can be read now without waiting.
bool TerminalKeysReady();

// The live player's full-screen view on the terminal's alternate screen: entered and left
// here, and left on every way out (signals too).
void TerminalAlternateScreen(bool enter);

// Whether the cursor stands after text on the normal screen (a status line): every way out
// then ends that line first.
void TerminalLineOpen(bool open);

}  // namespace xm

#endif
