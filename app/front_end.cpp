/*
 * Shows the console title and the panel, plays the embedded song, and polls every POLL_INTERVAL_MS
 * until Escape is pressed or the song reaches FINAL_ORDER, then stops playback and frees the
 * module.
 */
#include "app/front_end.h"

#include "app/mem_stream.h"
#include "app/panel.h"
#include "platform/console.h"
#include "platform/system.h"
#include "xmplayer/xmplayer.h"

namespace xm {

namespace {
enum class ExitCause { None, Escape, SongEnd };
}

uint32_t RunFrontEnd() {
  ConsoleOutput output = ConsoleGetOutput();
  WindowHandle consoleWindow = ConsoleGetWindow();
  ConsoleSetTitle(consoleTitle);
  uint32_t written = 0;
  ConsoleWrite(output, consolePanel, CONSOLE_PANEL_BYTES, &written);

  // The loader reads through these callbacks, so they are set before XmLoadModule; its null source
  // reaches MemOpen, which ignores it.
  XmSetStreamCallbacks(MemOpen, MemClose, MemRead, MemSeek, MemTell);
  XmModule* module = XmLoadModule(nullptr, nullptr);
  // The report is made only when a module loaded but did not start; with no module nothing is
  // said.
  if (!XmStartPlayback(module) && module) ReportNoSound();

  ExitCause cause;
  do {
    cause = ExitCause::None;
    if (KeyEscapeState() != 0 && ForegroundWindow() == consoleWindow) cause = ExitCause::Escape;
    if (XmGetPlayingOrder(module) == FINAL_ORDER) cause = ExitCause::SongEnd;
    SleepMs(POLL_INTERVAL_MS);
  } while (cause == ExitCause::None);

  // Polling notices FINAL_ORDER within about 10 ms of entering it, so FINAL_HOLD_MS more of it
  // plays before the stop.
  if (cause == ExitCause::SongEnd) SleepMs(FINAL_HOLD_MS);
  XmStopPlayback(module);
  XmFreeModule(module);
  return 0;
}

}  // namespace xm
