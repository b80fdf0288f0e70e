// Threads over POSIX.
#include <pthread.h>
#include <sched.h>

#include "platform/system.h"

namespace xm {

struct PlatformThread {
  pthread_t thread;
  ThreadProc procedure;
  void* parameter;
};

namespace {
void* RunThread(void* argument) {
  auto* thread = static_cast<PlatformThread*>(argument);
  thread->procedure(thread->parameter);
  return nullptr;
}
}  // namespace

ThreadHandle ThreadStart(ThreadProc procedure, void* parameter) {
  auto* thread = static_cast<PlatformThread*>(HeapAllocZeroed(sizeof(PlatformThread)));
  if (!thread) return nullptr;
  thread->procedure = procedure;
  thread->parameter = parameter;
  if (pthread_create(&thread->thread, nullptr, RunThread, thread) != 0) {
    HeapRelease(thread);
    return nullptr;
  }
  return thread;
}

void ThreadSetTimeCritical(ThreadHandle thread) {
  if (!thread) return;
  // Real-time scheduling needs privileges; without them the thread keeps its priority.
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(thread->thread, SCHED_FIFO, &parameters);
}

void ThreadSetCurrentTimeCritical() {
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
}

void ThreadYield() { sched_yield(); }

void ThreadRelease(ThreadHandle thread) {
  if (!thread) return;
  pthread_join(thread->thread, nullptr);
  HeapRelease(thread);
}

}  // namespace xm
