#include "app/front_end.h"

#include "app/mem_stream.h"
#include "app/panel.h"
#include "platform/console.h"
#include "platform/system.h"
#include "xmplayer/xmplayer.h"

namespace xm {

namespace {

enum class ExitCause { None, Escape, SongEnd };

// Says why the song cannot be heard, in one line, when the player can tell.
void ReportNoSound() {
  static const char PREFIX[] = "no sound: ";
  constexpr uint32_t PREFIX_BYTES = sizeof PREFIX - 1;
  char line[256];
  for (uint32_t i = 0; i < PREFIX_BYTES; ++i) line[i] = PREFIX[i];
  char* reason = line + PREFIX_BYTES;
  if (!XmGetPlaybackError(reason, sizeof line - PREFIX_BYTES - 1)) return;
  uint32_t length = PREFIX_BYTES;
  while (line[length] != '\0') ++length;
  line[length++] = '\n';
  ConsoleWriteError(line, length);
}

}  // namespace

uint32_t RunFrontEnd() {
  ConsoleOutput output = ConsoleGetOutput();
  WindowHandle consoleWindow = ConsoleGetWindow();
  ConsoleSetTitle(consoleTitle);
  uint32_t written = 0;
  ConsoleWrite(output, consolePanel, CONSOLE_PANEL_BYTES, &written);

  XmSetStreamCallbacks(MemOpen, MemClose, MemRead, MemSeek, MemTell);
  Module* module = XmLoadModule(nullptr, nullptr);
  if (!XmStartPlayback(module) && module) ReportNoSound();

  ExitCause cause;
  do {
    cause = ExitCause::None;
    if (KeyEscapeState() != 0 && ForegroundWindow() == consoleWindow) cause = ExitCause::Escape;
    if (XmGetPlayingOrder(module) == FINAL_ORDER) cause = ExitCause::SongEnd;
    SleepMs(POLL_INTERVAL_MS);
  } while (cause == ExitCause::None);

  if (cause == ExitCause::SongEnd) SleepMs(FINAL_HOLD_MS);
  XmStopPlayback(module);
  XmFreeModule(module);
  return 0;
}

}  // namespace xm
