// Why the song cannot be heard, in one line on standard error (the player tells why; the
// library itself prints nothing).
#include "app/front_end.h"
#include "platform/console.h"
#include "xmplayer/xmplayer.h"

namespace xm {

void ReportNoSound() {
  static const char PREFIX[] = "no sound: ";
  constexpr uint32_t PREFIX_BYTES = sizeof PREFIX - 1;
  char line[256];
  for (uint32_t i = 0; i < PREFIX_BYTES; ++i) line[i] = PREFIX[i];
  if (!XmGetPlaybackError(line + PREFIX_BYTES, sizeof line - PREFIX_BYTES - 1)) return;
  uint32_t length = PREFIX_BYTES;
  while (line[length] != '\0') ++length;
  line[length++] = '\n';
  ConsoleWriteError(line, length);
}

}  // namespace xm
