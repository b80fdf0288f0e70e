// Heap, sleep and threads over KERNEL32.
#include <windows.h>

#include "platform/system.h"

namespace xm {

void* HeapAllocZeroed(size_t bytes) { return LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes); }

void HeapRelease(void* block) {
  if (block) LocalFree(block);
}

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

uint64_t MonotonicNs() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 1000000000u + ticks % perSecond * 1000000000u / perSecond;
}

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
  if (!thread->handle) {
    HeapRelease(thread);
    return nullptr;
  }
  return thread;
}

void ThreadSetTimeCritical(ThreadHandle thread) {
  if (thread) SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
}

void ThreadRelease(ThreadHandle thread) {
  if (!thread) return;
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  HeapRelease(thread);
}

}  // namespace xm
