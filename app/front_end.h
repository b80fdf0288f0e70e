#ifndef APP_FRONT_END_H
#define APP_FRONT_END_H

#include <cstdint>

namespace xm {

constexpr int32_t FINAL_ORDER = 44;
constexpr uint32_t FINAL_HOLD_MS = 1508;
constexpr uint32_t POLL_INTERVAL_MS = 10;

// Title, panel, load, play, poll until Escape or the song's end, stop, free.
// Returns the process exit code (always 0).
uint32_t RunFrontEnd();

// After a start that found no device: says why, where the platform shows such a line (on
// Linux one line on standard error, after the panel; the Windows console shows none).
void ReportNoSound();

}  // namespace xm

#endif
