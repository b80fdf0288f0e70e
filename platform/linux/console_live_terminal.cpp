// The live player's console calls over a POSIX terminal. The terminal's mode (no echo, keys at
// once) and its restoration on every way out belong to console_terminal.cpp, which applies the
// mode at the start and again after a stop or a continue, once in the foreground.
//
// Waits are poll() on the keyboard (when keys can be read) and on standard output (whose
// reader going away shows as an error), with a timeout: nothing here blocks on a terminal
// left in line mode, and signals (continue, resize) end a wait early.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/console_live.h"
#include "platform/linux/cp437_utf8.h"
#include "platform/linux/live_keys.h"
#include "platform/linux/locale_utf8.h"
#include "platform/linux/terminal_state.h"

namespace xm {

namespace {

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;

LiveKeyParser keyParser;
std::atomic<uint32_t> resizes{0};
uint32_t resizesTaken = 0;
uint32_t continuesTaken = 0;
int outputError = 0;    // errno of the first failed write, 0 while none failed
std::string screenText;  // what LiveScreenLine drew and LiveScreenFlush sends

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool WriteAll(const char* bytes, size_t length) {
  if (outputError != 0) return false;
  while (length > 0) {
    ssize_t n = write(OUTPUT_FD, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      outputError = n < 0 ? errno : EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

void OnResize(int) { resizes.fetch_add(1); }

void InstallResizeHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;  // a poll() in progress returns all the same (never restarted)
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

// Appends `bytes` code page 437 bytes as the terminal shows them.
void AppendShown(std::string* out, const char* text, size_t bytes) {
  static const bool utf8 = LocaleIsUtf8();
  const auto* source = reinterpret_cast<const uint8_t*>(text);
  char piece[CP437_UTF8_MAX_BYTES_PER_BYTE];
  for (size_t i = 0; i < bytes; ++i) {
    if (source[i] < 0x80) {
      out->push_back(static_cast<char>(source[i]));
    } else if (utf8) {
      out->append(piece, Cp437ToUtf8(source + i, 1, false, piece));
    } else {
      out->push_back('?');
    }
  }
}

// Reads what the keyboard holds into the parser, when keys can be read.
void ReadKeys() {
  if (!TerminalKeysReady()) return;
  const int64_t nowMs = NowMs();
  uint8_t bytes[64];
  for (;;) {
    pollfd input{INPUT_FD, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0 || (input.revents & POLLIN) == 0) break;
    ssize_t n = read(INPUT_FD, bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) LiveKeyFeed(&keyParser, bytes[i], nowMs);
  }
  LiveKeySettle(&keyParser, nowMs);
}

bool OutputReaderGone() {
  pollfd output{OUTPUT_FD, 0, 0};
  return poll(&output, 1, 0) > 0 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

LiveKey LiveReadKey() {
  ConsoleGetWindow();  // the terminal's set-up, and its mode once in the foreground
  InstallResizeHandler();
  ReadKeys();
  return LiveKeyTake(&keyParser);
}

LiveKey LiveWaitKey(uint32_t milliseconds) {
  LiveKey key = LiveReadKey();
  if (key != LiveKey::None || milliseconds == 0) return key;
  pollfd watched[2];
  nfds_t count = 0;
  const bool keys = TerminalKeysReady();
  if (keys) watched[count++] = {INPUT_FD, POLLIN, 0};
  if (!isatty(OUTPUT_FD)) watched[count++] = {OUTPUT_FD, 0, 0};  // POLLERR once the reader has gone
  // A pending ESC is decided when its wait is over.
  int timeout = static_cast<int>(milliseconds);
  if (keyParser.state == EscapeState::AfterEscape && timeout > static_cast<int>(ESCAPE_WAIT_MS))
    timeout = static_cast<int>(ESCAPE_WAIT_MS);
  poll(watched, count, timeout);  // EINTR: a signal, for the caller to look at
  ReadKeys();
  return LiveKeyTake(&keyParser);
}

LiveNews LiveTakeNews() {
  LiveNews news{false, false};
  const uint32_t continues = TerminalContinues();
  const uint32_t resized = resizes.load();
  news.continued = continues != continuesTaken;
  news.resized = resized != resizesTaken;
  continuesTaken = continues;
  resizesTaken = resized;
  return news;
}

bool LiveOutputIsTerminal() { return isatty(OUTPUT_FD) != 0; }

bool LiveScreenSize(int* columns, int* rows) {
  winsize size{};
  if (ioctl(OUTPUT_FD, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

bool LiveWrite(const char* text, size_t bytes) {
  ConsoleGetOutput();  // the console layer's set-up: a closed output fails the write
  std::string shown;
  shown.reserve(bytes);
  AppendShown(&shown, text, bytes);
  return WriteAll(shown.data(), shown.size());
}

LiveOutput LiveOutputState() {
  if (outputError == EPIPE) return LiveOutput::Closed;
  if (outputError != 0) return LiveOutput::Failed;
  if (!isatty(OUTPUT_FD) && OutputReaderGone()) return LiveOutput::Closed;
  return LiveOutput::Fine;
}

const char* LiveOutputProblem() { return outputError != 0 ? std::strerror(outputError) : ""; }

void LiveLineOpen(bool open) { TerminalLineOpen(open); }

void LiveScreenEnter() {
  ConsoleGetOutput();
  TerminalAlternateScreen(true);
  screenText = "\x1b[H\x1b[2J";
}

void LiveScreenLine(int row, const char* text, size_t bytes, int columns, bool highlight) {
  char move[32];
  std::snprintf(move, sizeof move, "\x1b[%d;1H", row + 1);
  screenText += move;
  if (highlight) screenText += "\x1b[7m";
  const size_t fits = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  AppendShown(&screenText, text, bytes < fits ? bytes : fits);
  if (highlight) {
    // The highlight runs to the end of the line.
    if (bytes < fits) screenText.append(fits - bytes, ' ');
    screenText += "\x1b[m";
  }
  screenText += "\x1b[K";
}

bool LiveScreenFlush() {
  const bool written = WriteAll(screenText.data(), screenText.size());
  screenText.clear();
  return written;
}

void LiveScreenLeave() {
  screenText.clear();
  TerminalAlternateScreen(false);
}

void LiveSleepMs(uint32_t milliseconds) {
  timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

}  // namespace xm
