/*
 * Holds the console title and the 396-byte panel that RunFrontEnd writes in one call. The panel
 * has eleven rows of 36 bytes. Each row is a border byte, 33 bytes of rule or text, a border byte
 * and a line feed.
 */
#include "app/panel.h"

namespace xm {

const char consoleTitle[CONSOLE_TITLE_BYTES + 1] = "\" Bramblewickettor! \" by Tarkel [press ESC to exit]";

// Frame bytes: C9 BB C8 BC corners, CD double rule, BA double bar, CC B9 junctions, C4 single rule.
#define RULE33(b) b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b
// TEXT33 takes exactly the first 33 characters of a literal and drops its terminator, so each text
// literal must be 33 characters long for its row to stay 36 bytes.
#define TEXT33(s) \
  s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], \
      s[17], s[18], s[19], s[20], s[21], s[22], s[23], s[24], s[25], s[26], s[27], s[28], s[29], s[30], s[31], s[32]

const uint8_t consolePanel[CONSOLE_PANEL_BYTES] = {
    0xC9, RULE33(0xCD), 0xBB, 0x0A,
    0xBA, TEXT33("       \"BRAMBLEWICKETTOR!\"       "), 0xBA, 0x0A,
    0xBA, RULE33(0xC4), 0xBA, 0x0A,
    0xBA, TEXT33(" Music : Tarkel                  "), 0xBA, 0x0A,
    0xBA, TEXT33(" Code  : Pellrun/Vornoth         "), 0xBA, 0x0A,
    0xCC, RULE33(0xCD), 0xB9, 0x0A,
    0xBA, TEXT33(" Visit : tarkel.example.org      "), 0xBA, 0x0A,
    0xBA, TEXT33("       : pellrun.example.net     "), 0xBA, 0x0A,
    0xBA, RULE33(0xC4), 0xBA, 0x0A,
    0xBA, TEXT33("  Greetings to all our Friends!  "), 0xBA, 0x0A,
    0xC8, RULE33(0xCD), 0xBC, 0x0A,
};

}  // namespace xm
