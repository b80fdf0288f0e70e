// The live player's console calls over a POSIX terminal. The terminal's mode (no echo, keys at
// once) and its restoration on every way out belong to console_terminal.cpp: ConsoleGetWindow
// applies the mode whenever the program is in the foreground.
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/console_live.h"
#include "platform/linux/cp437_utf8.h"
#include "platform/linux/live_keys.h"
#include "platform/linux/locale_utf8.h"

namespace xm {

namespace {

constexpr int INPUT_FD = 0;
constexpr int OUTPUT_FD = 1;

LiveKeyParser keyParser;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WriteAll(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(OUTPUT_FD, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

LiveKey LiveReadKey() {
  // Applies the terminal's mode at the start and again after a stop (Ctrl+Z), once in the
  // foreground; null when standard input is no terminal.
  if (!ConsoleGetWindow()) return LiveKey::None;
  int64_t nowMs = NowMs();
  uint8_t bytes[64];
  for (;;) {
    ssize_t n = read(INPUT_FD, bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) LiveKeyFeed(&keyParser, bytes[i], nowMs);
  }
  LiveKeySettle(&keyParser, nowMs);
  return LiveKeyTake(&keyParser);
}

bool LiveOutputIsTerminal() { return isatty(OUTPUT_FD) != 0; }

void LiveWrite(const char* text, size_t bytes) {
  ConsoleGetOutput();  // the console layer's set-up: a closed output does not end the program
  static const bool utf8 = LocaleIsUtf8();
  char piece[CP437_UTF8_MAX_BYTES_PER_BYTE * 256];
  const auto* source = reinterpret_cast<const uint8_t*>(text);
  while (bytes > 0) {
    size_t count = bytes < 256 ? bytes : 256;
    size_t length = 0;
    for (size_t i = 0; i < count; ++i) {
      if (source[i] < 0x80) {
        piece[length++] = static_cast<char>(source[i]);
      } else if (utf8) {
        length += Cp437ToUtf8(source + i, 1, false, piece + length);
      } else {
        piece[length++] = '?';
      }
    }
    WriteAll(piece, length);
    source += count;
    bytes -= count;
  }
}

void LiveSleepMs(uint32_t milliseconds) {
  timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

}  // namespace xm
