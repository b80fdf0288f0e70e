// Heap, sleep, threads and wake-ups over KERNEL32.
#include <windows.h>

#include "platform/system.h"

namespace xm {

// Maps the platform calls onto KERNEL32: heap blocks are fixed LocalAlloc memory, threads run
// through a heap-held record that carries the procedure and its parameter to RunThread, and
// wake-ups are auto-reset events. Each handle from ThreadStart is ended by ThreadRelease, which
// waits for the thread and frees the record.
void* HeapAllocZeroed(size_t bytes) { return LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes); }

void* HeapAllocUnfilled(size_t bytes) { return LocalAlloc(LMEM_FIXED, bytes); }

void HeapRelease(void* block) {
  if (block) LocalFree(block);
}

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

// The record stays on the heap from ThreadStart until ThreadRelease, because the new thread may
// read procedure and parameter after ThreadStart has returned.
struct PlatformThread {
  HANDLE handle;
  ThreadProc procedure;
  void* parameter;
};

namespace {
DWORD WINAPI RunThread(LPVOID argument) {
  auto* thread = static_cast<PlatformThread*>(argument);
  return thread->procedure(thread->parameter);
}
}  // namespace

ThreadHandle ThreadStart(ThreadProc procedure, void* parameter) {
  auto* thread = static_cast<PlatformThread*>(HeapAllocZeroed(sizeof(PlatformThread)));
  if (!thread) return nullptr;
  thread->procedure = procedure;
  thread->parameter = parameter;
  thread->handle = CreateThread(nullptr, 0, RunThread, thread, 0, nullptr);
  // No thread ever saw the record, so it is freed here at once.
  if (!thread->handle) {
    HeapRelease(thread);
    return nullptr;
  }
  return thread;
}

void ThreadSetTimeCritical(ThreadHandle thread) {
  if (thread) SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
}

void ThreadSetCurrentTimeCritical() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

void ThreadYield() { SwitchToThread(); }

void ThreadRelease(ThreadHandle thread) {
  if (!thread) return;
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  HeapRelease(thread);
}

// A wake-up is an auto-reset event: a sleep that ends on it takes it.
WakeHandle WakeCreate() { return reinterpret_cast<WakeHandle>(CreateEventW(nullptr, FALSE, FALSE, nullptr)); }

void WakeSleepMs(WakeHandle wake, uint32_t milliseconds) {
  // A null handle, left when WakeCreate failed, still sleeps the whole time.
  if (!wake) return Sleep(milliseconds);
  WaitForSingleObject(reinterpret_cast<HANDLE>(wake), milliseconds);
}

void WakeGive(WakeHandle wake) {
  if (wake) SetEvent(reinterpret_cast<HANDLE>(wake));
}

void WakeRelease(WakeHandle wake) {
  if (wake) CloseHandle(reinterpret_cast<HANDLE>(wake));
}

}  // namespace xm
