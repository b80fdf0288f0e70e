// What a live player adds to the console: the keys it answers, whether standard output is a
// terminal and how large it is, text in code page 437 shown as the terminal expects it, a
// full-screen view, waits for a key, and what the terminal did meanwhile.
// The program does not use these (they live in their own library, xmconsolelive).
#ifndef PLATFORM_CONSOLE_LIVE_H
#define PLATFORM_CONSOLE_LIVE_H

#include <cstddef>
#include <cstdint>

namespace xm {

enum class LiveKey : uint8_t {
  None,
  Escape,
  Quit,
  Pause,
  Left,
  Right,
  Next,
  Previous,
  GainUp,         // + (and =, its key without Shift)
  GainDown,       // -
  Solo,           // s
  SeekBack,       // ,
  SeekForward,    // .
  Info,           // i
  Help,           // h
  ChannelsLeft,   // <
  ChannelsRight,  // >
  Digit0,         // 0 .. 9 follow in order
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9
};

// The key a plain character stands for (letters either case, digits, punctuation), or None.
LiveKey LiveKeyOfCharacter(uint8_t character);

// The next key pressed since the last call, or None. The first call switches the keyboard to
// keys without echo (restored on every way out, as the console layer does).
LiveKey LiveReadKey();

// As LiveReadKey, but waits up to `milliseconds` for a key. Returns early (None) when a signal
// arrives (a continue, a resize) or standard output's reader goes away.
LiveKey LiveWaitKey(uint32_t milliseconds);

// What happened to the terminal since the last call.
struct LiveNews {
  bool continued;  // the process was stopped and continued: the screen needs drawing again
  bool resized;    // the window changed its size
};
LiveNews LiveTakeNews();

// Whether standard output is a terminal (a console window on Windows).
bool LiveOutputIsTerminal();

// The terminal's size; false when standard output is none.
bool LiveScreenSize(int* columns, int* rows);

// Writes `bytes` bytes to standard output. Bytes from 0x80 up are code page 437 and become
// UTF-8 on a UTF-8 terminal (or '?' where the locale is not UTF-8); control bytes such as
// carriage return and line feed go out as they are. False when the write failed.
bool LiveWrite(const char* text, size_t bytes);

enum class LiveOutput { Fine, Closed, Failed };
// Whether standard output still takes text: Closed when its reader has gone (a pipe whose
// reader ended), Failed after a write that failed otherwise (LiveOutputProblem says why).
LiveOutput LiveOutputState();
const char* LiveOutputProblem();

// Whether the cursor stands after text on the normal screen (a status line): every way out,
// signals too, ends that line first.
void LiveLineOpen(bool open);

// The full-screen view: entered on a screen of its own (the terminal's alternate screen, a
// console buffer of its own), drawn line by line, left on every way out.
void LiveScreenEnter();
// Line `row` (from 0) becomes `text` (code page 437, no control bytes), cut to `columns` - 1
// characters, the rest of the line blank; `highlight` shows it in reverse video.
void LiveScreenLine(int row, const char* text, size_t bytes, int columns, bool highlight);
// Sends what LiveScreenLine drew; false when the write failed.
bool LiveScreenFlush();
void LiveScreenLeave();

void LiveSleepMs(uint32_t milliseconds);

}  // namespace xm

#endif
