// Threads and wake-ups over POSIX.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "platform/system.h"

namespace xm {

// Heap block behind a ThreadHandle, holding the pthread and what RunThread calls. It is freed
// after the join in ThreadRelease, or at once when pthread_create fails.
struct PlatformThread {
  pthread_t thread;
  ThreadProc procedure;
  void* parameter;
};

namespace {
// Calls the stored procedure with its parameter; the thread's exit value is always null.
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
  // Joining first waits for the procedure to return, so RunThread never reads a freed block. This
  // call blocks for as long as the procedure runs.
  pthread_join(thread->thread, nullptr);
  HeapRelease(thread);
}

struct PlatformWake {
  pthread_mutex_t mutex;
  pthread_cond_t cond;  // on the monotonic clock: a change of the wall clock moves no sleep
  bool given;
};

WakeHandle WakeCreate() {
  auto* wake = static_cast<PlatformWake*>(HeapAllocZeroed(sizeof(PlatformWake)));
  if (!wake) return nullptr;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  const bool made = pthread_cond_init(&wake->cond, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  if (!made) {
    HeapRelease(wake);
    return nullptr;
  }
  pthread_mutex_init(&wake->mutex, nullptr);
  return wake;
}

void WakeSleepMs(WakeHandle wake, uint32_t milliseconds) {
  if (!wake) return SleepMs(milliseconds);
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  // Adds the sub-second part in nanoseconds and carries whole seconds. With tv_nsec 900,000,000
  // and 250 ms, nanoseconds is 1,150,000,000, so one second is carried and tv_nsec becomes
  // 150,000,000.
  const uint64_t nanoseconds = static_cast<uint64_t>(until.tv_nsec) + uint64_t{milliseconds % 1000} * 1000000u;
  until.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000u);
  until.tv_nsec = static_cast<long>(nanoseconds % 1000000000u);
  pthread_mutex_lock(&wake->mutex);
  // The loop repeats on spurious wake-ups, while a timeout or error ends the wait. A give that
  // came before the sleep makes it return at once.
  while (!wake->given && pthread_cond_timedwait(&wake->cond, &wake->mutex, &until) == 0) {
  }
  // Clearing the flag under the lock uses up the give. Each WakeGive therefore ends at most one
  // sleep, and several gives before a sleep count as one.
  wake->given = false;
  pthread_mutex_unlock(&wake->mutex);
}

void WakeGive(WakeHandle wake) {
  if (!wake) return;
  pthread_mutex_lock(&wake->mutex);
  wake->given = true;
  pthread_cond_signal(&wake->cond);
  pthread_mutex_unlock(&wake->mutex);
}

void WakeRelease(WakeHandle wake) {
  if (!wake) return;
  pthread_cond_destroy(&wake->cond);
  pthread_mutex_destroy(&wake->mutex);
  HeapRelease(wake);
}

}  // namespace xm
