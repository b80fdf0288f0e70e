// The console calls over a POSIX terminal.
//
// Standard output plays the console screen: the title goes out as an escape sequence, the
// panel's code page 437 bytes as UTF-8 when the locale is UTF-8. Standard input plays the
// keyboard: it is switched to non-canonical, no-echo input (signals stay on) so that Escape
// arrives at once, and switched back on every way out: a normal exit, Ctrl+C, SIGTERM,
// SIGHUP, SIGQUIT, and around a Ctrl+Z stop. A stop from outside (SIGSTOP) runs no handler
// and the shell may leave its own mode on the terminal: on the continue (SIGCONT) the next
// key poll applies the mode again, and a key poll only reads what poll() says is there, so
// that a terminal left in line mode never blocks it. The terminal only delivers keys to the
// foreground process group, so that group plays the foreground window.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/console.h"
#include "platform/linux/cp437_utf8.h"
#include "platform/linux/escape_keys.h"
#include "platform/linux/locale_utf8.h"
#include "platform/linux/terminal_state.h"

namespace xm {

namespace {

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;
constexpr int ERROR_FD = 2;
constexpr char HIDE_CURSOR[] = "\x1b[?25l";
constexpr char SHOW_CURSOR[] = "\x1b[?25h";
constexpr char LEAVE_ALTERNATE_SCREEN[] = "\x1b[?1049l";
constexpr char END_LINE[] = "\r\n";

struct TerminalOutput {
  int fd;
};

struct Terminal {
  bool installed;
  bool utf8;
  bool inputIsTerminal;
  EscapeParser escapeParser;
  // Read by the signal handlers.
  termios savedMode;
  std::atomic<bool> savedModeValid;
  std::atomic<bool> modeApplied;
  std::atomic<bool> cursorHidden;
  std::atomic<bool> alternateScreen;  // the live player's view is up
  std::atomic<bool> lineOpen;         // text stands before the cursor on the normal screen
  std::atomic<uint32_t> continues;    // SIGCONTs received
  uint32_t continuesApplied;          // SIGCONTs after which the mode was applied again
};

TerminalOutput standardOutput{OUTPUT_FD};
Terminal terminal;

bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool InForeground() { return tcgetpgrp(INPUT_FD) == getpgrp(); }

// Async-signal-safe: called from the signal handlers as well.
void RestoreTerminal() {
  int savedErrno = errno;
  if (terminal.modeApplied.exchange(false)) {
    // A background process may still put its terminal back.
    sigset_t ttou, previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(INPUT_FD, TCSANOW, &terminal.savedMode);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  if (terminal.alternateScreen.exchange(false))
    WriteAll(OUTPUT_FD, LEAVE_ALTERNATE_SCREEN, sizeof LEAVE_ALTERNATE_SCREEN - 1);
  if (terminal.lineOpen.exchange(false)) WriteAll(OUTPUT_FD, END_LINE, sizeof END_LINE - 1);
  if (terminal.cursorHidden.exchange(false)) WriteAll(OUTPUT_FD, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
  errno = savedErrno;
}

void ApplyTerminalMode() {
  const uint32_t continues = terminal.continues.load();
  if (continues != terminal.continuesApplied) {
    // Continued: whatever mode the terminal has now is not known to be ours; it is applied
    // again (and the cursor hidden again) once in the foreground.
    if (!isatty(INPUT_FD) || !InForeground()) return;
    terminal.continuesApplied = continues;
    terminal.modeApplied.store(false);
    terminal.cursorHidden.store(false);
  }
  if (terminal.modeApplied.load() || !isatty(INPUT_FD) || !InForeground()) return;
  if (!terminal.savedModeValid.load()) {
    if (tcgetattr(INPUT_FD, &terminal.savedMode) != 0) return;
    terminal.savedModeValid.store(true);
  }
  termios mode = terminal.savedMode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_oflag |= OPOST | ONLCR;  // the panel's bare line feeds need their carriage returns
  mode.c_cc[VMIN] = 0;  // reads return at once, with or without bytes
  mode.c_cc[VTIME] = 0;
  terminal.modeApplied.store(true);
  if (tcsetattr(INPUT_FD, TCSANOW, &mode) != 0) {
    terminal.modeApplied.store(false);
    return;
  }
  if (isatty(OUTPUT_FD) && !terminal.cursorHidden.load()) {
    terminal.cursorHidden.store(true);
    WriteAll(OUTPUT_FD, HIDE_CURSOR, sizeof HIDE_CURSOR - 1);
  }
}

void OnTerminatingSignal(int signalNumber) {
  RestoreTerminal();
  // The handler was reset to the default action on entry: the signal, blocked until this
  // handler returns, then ends the process as it would have without us.
  raise(signalNumber);
}

void InstallStopHandler();

void OnStopSignal(int) {
  int savedErrno = errno;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until continued
  InstallStopHandler();  // the next key poll applies the mode again once in the foreground
  errno = savedErrno;
}

void InstallHandler(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  sigaction(signalNumber, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return;  // started with it ignored (nohup, background)
  sigaction(signalNumber, &action, nullptr);
}

void InstallStopHandler() { InstallHandler(SIGTSTP, OnStopSignal, SA_RESTART); }

// A poll() in progress returns all the same (poll is never restarted), and the loop around it
// looks at the terminal; other threads' calls, should the signal land there, go on.
void OnContinueSignal(int) { terminal.continues.fetch_add(1); }

// Whether a read of the keyboard returns at once with bytes.
bool InputWaiting() {
  pollfd input{INPUT_FD, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

void InstallTerminal() {
  if (terminal.installed) return;
  terminal.installed = true;
  terminal.utf8 = LocaleIsUtf8();
  terminal.inputIsTerminal = isatty(INPUT_FD) != 0;
  // A closed output fails the write; it does not end the program.
  signal(SIGPIPE, SIG_IGN);
  // A read from the terminal in the background fails (EIO) instead of stopping the program:
  // each key poll is then one read, with no question about the foreground first.
  signal(SIGTTIN, SIG_IGN);
  std::atexit(RestoreTerminal);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    InstallHandler(signalNumber, OnTerminatingSignal, SA_RESETHAND);
  InstallStopHandler();
  InstallHandler(SIGCONT, OnContinueSignal, SA_RESTART);
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

ConsoleOutput ConsoleGetOutput() {
  InstallTerminal();
  return &standardOutput;
}

WindowHandle ConsoleGetWindow() {
  InstallTerminal();
  if (!isatty(INPUT_FD)) return nullptr;
  ApplyTerminalMode();
  return &terminal;
}

void ConsoleSetTitle(const char* title) {
  InstallTerminal();
  if (!isatty(OUTPUT_FD)) return;
  constexpr size_t MAX_TITLE_BYTES = 255;
  char sequence[4 + CP437_UTF8_MAX_BYTES_PER_BYTE * MAX_TITLE_BYTES + 2];
  size_t length = 0;
  sequence[length++] = '\x1b';
  sequence[length++] = ']';
  sequence[length++] = '2';
  sequence[length++] = ';';
  size_t titleBytes = strnlen(title, MAX_TITLE_BYTES);
  const auto* text = reinterpret_cast<const uint8_t*>(title);
  if (terminal.utf8) {
    length += Cp437ToUtf8(text, titleBytes, false, sequence + length);
  } else {
    // Only printable ASCII: anything else could end the sequence or break its encoding.
    for (size_t i = 0; i < titleBytes; ++i)
      sequence[length++] = (text[i] >= 0x20 && text[i] < 0x7F) ? static_cast<char>(text[i]) : '?';
  }
  sequence[length++] = '\x1b';
  sequence[length++] = '\\';
  WriteAll(OUTPUT_FD, sequence, length);
}

bool ConsoleWrite(ConsoleOutput output, const void* text, uint32_t bytes, uint32_t* written) {
  InstallTerminal();
  *written = 0;
  if (!output) return false;
  int fd = static_cast<TerminalOutput*>(output)->fd;
  const auto* source = static_cast<const uint8_t*>(text);
  if (!terminal.utf8) {
    // Raw bytes; the terminal's output processing adds the carriage returns.
    if (!WriteAll(fd, static_cast<const char*>(text), bytes)) return false;
    *written = bytes;
    return true;
  }
  constexpr uint32_t PIECE_BYTES = 1024;  // the panel fits in one piece, so in one write
  char utf8[CP437_UTF8_MAX_BYTES_PER_BYTE * PIECE_BYTES];
  while (*written < bytes) {
    uint32_t piece = bytes - *written < PIECE_BYTES ? bytes - *written : PIECE_BYTES;
    size_t length = Cp437ToUtf8(source + *written, piece, true, utf8);
    if (!WriteAll(fd, utf8, length)) return false;
    *written += piece;
  }
  return true;
}

void ConsoleWriteError(const char* text, uint32_t bytes) { WriteAll(ERROR_FD, text, bytes); }

// Called every 10 ms: two system calls (the poll and the read) when the mode is in place.
int16_t KeyEscapeState() {
  InstallTerminal();
  if (!terminal.inputIsTerminal) return 0;
  if (!terminal.modeApplied.load() || terminal.continues.load() != terminal.continuesApplied) {
    // At the start, and after a stop (Ctrl+Z): the mode comes back once in the foreground.
    if (!InForeground()) return 0;
    ApplyTerminalMode();
    if (!terminal.modeApplied.load()) return 0;
  }
  int64_t nowMs = MonotonicMs();
  uint8_t bytes[64];
  while (InputWaiting()) {
    ssize_t n = read(INPUT_FD, bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) EscapeParserFeed(&terminal.escapeParser, bytes[i], nowMs);
  }
  EscapeParserSettle(&terminal.escapeParser, nowMs);
  return EscapeParserTake(&terminal.escapeParser) > 0 ? 1 : 0;
}

WindowHandle ForegroundWindow() {
  InstallTerminal();
  if (!isatty(INPUT_FD) || !InForeground()) return nullptr;
  return &terminal;
}

uint32_t TerminalContinues() {
  InstallTerminal();
  return terminal.continues.load();
}

bool TerminalKeysReady() {
  InstallTerminal();
  if (!terminal.inputIsTerminal) return false;
  ApplyTerminalMode();
  return terminal.modeApplied.load() && InForeground();
}

void TerminalAlternateScreen(bool enter) {
  InstallTerminal();
  if (terminal.alternateScreen.load() == enter) return;
  constexpr char ENTER_ALTERNATE_SCREEN[] = "\x1b[?1049h";
  if (enter) {
    terminal.alternateScreen.store(true);
    WriteAll(OUTPUT_FD, ENTER_ALTERNATE_SCREEN, sizeof ENTER_ALTERNATE_SCREEN - 1);
  } else if (terminal.alternateScreen.exchange(false)) {
    WriteAll(OUTPUT_FD, LEAVE_ALTERNATE_SCREEN, sizeof LEAVE_ALTERNATE_SCREEN - 1);
  }
}

void TerminalLineOpen(bool open) { terminal.lineOpen.store(open); }

// Ends at once, without the libraries' exit code: a wave device may have left a thread of its
// own inside the sound libraries (stuck in a server that hangs), and their destructors must not
// run under it. (AddressSanitizer builds still look for leaks first.)
void ProcessExit(uint32_t code) {
  RestoreTerminal();
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  _exit(static_cast<int>(code));
}

}  // namespace xm
