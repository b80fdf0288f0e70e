// Heap, sleep and threads: the operating system calls the player itself makes.
#ifndef PLATFORM_SYSTEM_H
#define PLATFORM_SYSTEM_H

#include <cstddef>
#include <cstdint>

namespace xm {

// A zero-filled heap block, or null.
void* HeapAllocZeroed(size_t bytes);
// A heap block whose bytes are left as they are (for buffers written before they are read),
// or null.
void* HeapAllocUnfilled(size_t bytes);
void HeapRelease(void* block);

void SleepMs(uint32_t milliseconds);

// Nanoseconds of a clock that never jumps (the start is arbitrary).
uint64_t MonotonicNs();

struct PlatformThread;
typedef PlatformThread* ThreadHandle;
typedef uint32_t (*ThreadProc)(void* parameter);

// Starts a thread at once; null when none can be created.
ThreadHandle ThreadStart(ThreadProc procedure, void* parameter);
// Best effort: the highest priority the process may give a thread.
void ThreadSetTimeCritical(ThreadHandle thread);
// The same for the calling thread.
void ThreadSetCurrentTimeCritical();
// Lets another thread that is ready run on this processor first.
void ThreadYield();
// Releases the handle of a thread that has left its procedure (waits for it to end).
void ThreadRelease(ThreadHandle thread);

// A wake-up one thread sleeps on and another gives: a sleep ends when the wake-up is given
// (one given before the sleep ends it at once) or when its time is up.
struct PlatformWake;
typedef PlatformWake* WakeHandle;

// Null when none can be made.
WakeHandle WakeCreate();
// Sleeps up to `milliseconds`, less once the wake-up is given, and takes the wake-up. A null
// handle sleeps the whole time.
void WakeSleepMs(WakeHandle wake, uint32_t milliseconds);
void WakeGive(WakeHandle wake);
void WakeRelease(WakeHandle wake);

}  // namespace xm

#endif
