// Threads in a WebAssembly page. A page has no threads of ours: players there
// have no device and the host pulls their frames (XmPlayerRender), so nothing starts a feeder.
#include "platform/system.h"

namespace xm {

// No thread can be made: a start on a device fails as when a system refuses one.
ThreadHandle ThreadStart(ThreadProc, void*) { return nullptr; }

void ThreadSetTimeCritical(ThreadHandle) {}

void ThreadSetCurrentTimeCritical() {}

void ThreadYield() {}

void ThreadRelease(ThreadHandle) {}

// No second thread gives a wake-up here: a sleep is a plain one.
WakeHandle WakeCreate() { return nullptr; }

void WakeSleepMs(WakeHandle, uint32_t milliseconds) { SleepMs(milliseconds); }

void WakeGive(WakeHandle) {}

void WakeRelease(WakeHandle) {}

}  // namespace xm
