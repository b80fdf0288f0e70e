// The live player's console calls over KERNEL32: keys from the console's input events (read
// events are never echoed, so the console's mode stays as it was), text to the console or, when
// standard output is redirected, to the file or pipe. The view is drawn on a console screen
// buffer of its own, made active while it shows; the console's own buffer comes back when it
// is left, also on Ctrl+C and when the console closes.
#include <windows.h>

#include "platform/console_live.h"

namespace xm {

namespace {

DWORD outputError = 0;  // of the first failed write, 0 while none failed
char outputProblem[256];
HANDLE viewBuffer = INVALID_HANDLE_VALUE;  // the view's screen buffer while it shows
volatile LONG lineOpen = 0;
int shownColumns = 0, shownRows = 0;  // the window's size at the last LiveTakeNews

HANDLE Input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE Output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

LiveKey KeyOf(const KEY_EVENT_RECORD& key) {
  switch (key.wVirtualKeyCode) {
    case VK_ESCAPE:
      return LiveKey::Escape;
    case VK_SPACE:
      return LiveKey::Pause;
    case VK_LEFT:
      return LiveKey::Left;
    case VK_RIGHT:
      return LiveKey::Right;
    default:
      return LiveKeyOfCharacter(static_cast<uint8_t>(key.uChar.AsciiChar));
  }
}

// The console's own buffer back and the status line ended, on every way out.
void RestoreConsole() {
  if (viewBuffer != INVALID_HANDLE_VALUE) SetConsoleActiveScreenBuffer(Output());
  if (InterlockedExchange(&lineOpen, 0) != 0) {
    DWORD written = 0;
    WriteConsoleA(Output(), "\r\n", 2, &written, nullptr);
  }
}

BOOL WINAPI OnConsoleControl(DWORD) {
  RestoreConsole();
  return FALSE;  // the default handling ends the process
}

void InstallControlHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool WindowSize(HANDLE buffer, int* columns, int* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return *columns > 0 && *rows > 0;
}

}  // namespace

LiveKey LiveReadKey() {
  HANDLE input = Input();
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return LiveKey::None;
  for (;;) {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(input, &pending) || pending == 0) return LiveKey::None;
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputA(input, &record, 1, &read) || read == 0) return LiveKey::None;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    LiveKey key = KeyOf(record.Event.KeyEvent);
    if (key != LiveKey::None) return key;
  }
}

LiveKey LiveWaitKey(uint32_t milliseconds) {
  LiveKey key = LiveReadKey();
  if (key != LiveKey::None || milliseconds == 0) return key;
  HANDLE input = Input();
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    WaitForSingleObject(input, milliseconds);  // signalled by any input event
  } else {
    Sleep(milliseconds);
  }
  return LiveReadKey();
}

LiveNews LiveTakeNews() {
  LiveNews news{false, false};
  int columns = 0, rows = 0;
  if (WindowSize(Output(), &columns, &rows) && (columns != shownColumns || rows != shownRows)) {
    news.resized = shownColumns != 0;
    shownColumns = columns;
    shownRows = rows;
  }
  return news;
}

bool LiveOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(Output(), &mode) != 0;
}

bool LiveScreenSize(int* columns, int* rows) { return WindowSize(Output(), columns, rows); }

// The console shows code page 437 bytes as they are.
bool LiveWrite(const char* text, size_t bytes) {
  if (outputError != 0) return false;
  HANDLE output = Output();
  DWORD written = 0;
  BOOL ok = LiveOutputIsTerminal() ? WriteConsoleA(output, text, static_cast<DWORD>(bytes), &written, nullptr)
                                   : WriteFile(output, text, static_cast<DWORD>(bytes), &written, nullptr);
  if (ok && written == bytes) return true;
  outputError = ok ? ERROR_WRITE_FAULT : GetLastError();
  if (outputError == 0) outputError = ERROR_WRITE_FAULT;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, outputError, 0,
                                outputProblem, sizeof outputProblem, nullptr);
  while (length > 0 && (outputProblem[length - 1] == '\r' || outputProblem[length - 1] == '\n' ||
                        outputProblem[length - 1] == '.' || outputProblem[length - 1] == ' '))
    outputProblem[--length] = '\0';
  return false;
}

LiveOutput LiveOutputState() {
  if (outputError == ERROR_NO_DATA || outputError == ERROR_BROKEN_PIPE) return LiveOutput::Closed;
  return outputError != 0 ? LiveOutput::Failed : LiveOutput::Fine;
}

const char* LiveOutputProblem() { return outputError != 0 ? outputProblem : ""; }

void LiveLineOpen(bool open) {
  InstallControlHandler();
  InterlockedExchange(&lineOpen, open ? 1 : 0);
}

void LiveScreenEnter() {
  InstallControlHandler();
  int columns = 0, rows = 0;
  if (!WindowSize(Output(), &columns, &rows)) return;
  if (viewBuffer == INVALID_HANDLE_VALUE) {
    viewBuffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (viewBuffer == INVALID_HANDLE_VALUE) return;
  }
  // As large as the window, so that nothing scrolls; blank, without a cursor.
  COORD size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
  SetConsoleScreenBufferSize(viewBuffer, size);
  SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(viewBuffer, TRUE, &window);
  CONSOLE_CURSOR_INFO cursor{1, FALSE};
  SetConsoleCursorInfo(viewBuffer, &cursor);
  DWORD written = 0;
  FillConsoleOutputCharacterA(viewBuffer, ' ', static_cast<DWORD>(columns * rows), COORD{0, 0}, &written);
  FillConsoleOutputAttribute(viewBuffer, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE,
                             static_cast<DWORD>(columns * rows), COORD{0, 0}, &written);
  SetConsoleActiveScreenBuffer(viewBuffer);
}

void LiveScreenLine(int row, const char* text, size_t bytes, int columns, bool highlight) {
  if (viewBuffer == INVALID_HANDLE_VALUE || columns < 2) return;
  const DWORD width = static_cast<DWORD>(columns - 1);
  const DWORD shown = bytes < width ? static_cast<DWORD>(bytes) : width;
  const COORD at{0, static_cast<SHORT>(row)};
  DWORD written = 0;
  WriteConsoleOutputCharacterA(viewBuffer, text, shown, at, &written);
  if (shown < width)
    FillConsoleOutputCharacterA(viewBuffer, ' ', width - shown, COORD{static_cast<SHORT>(shown), at.Y}, &written);
  const WORD normal = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  const WORD reverse = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;
  FillConsoleOutputAttribute(viewBuffer, highlight ? reverse : normal, width, at, &written);
}

bool LiveScreenFlush() { return true; }  // the lines went to the buffer as they were drawn

void LiveScreenLeave() {
  if (viewBuffer == INVALID_HANDLE_VALUE) return;
  SetConsoleActiveScreenBuffer(Output());
  CloseHandle(viewBuffer);
  viewBuffer = INVALID_HANDLE_VALUE;
}

void LiveSleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace xm
