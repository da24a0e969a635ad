/*
 * Builds blocking primitives on pthreads. The recursive lock wraps a recursive pthread mutex and
 * adds an owner id and depth beside it. The timed mutex, semaphore and pulse event instead keep
 * plain fields guarded by a monitor (one mutex, one condition). Their waits test a predicate under
 * the monitor and sleep until a release, post or wake changes the fields and broadcasts, after
 * which each woken thread tests its own predicate again. Create has to succeed before use:
 * otherwise the locks at the bottom abort, while the structs built on the monitor answer false or
 * do nothing.
 */
#include "sorrel/platform/native/native_sync.h"

#include "sorrel/platform/native/native_clock.h"
#include "sorrel/platform/native/native_failure.h"
#include "sorrel/platform/native/native_thread.h"

#include <errno.h>
#include <time.h>

#include <cstring>

namespace Sorrel::Platform::Native {

int NativeRecursiveLock::Create() {
  std::memset(static_cast<void*>(&Mutex), 0, sizeof(Mutex));
  Owner.store(0, std::memory_order_relaxed);
  Depth = 0;
  Marker = 0;
  pthread_mutexattr_t attributes;
  int error = pthread_mutexattr_init(&attributes);
  if (error != 0)
    return error;
  error = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  if (error == 0)
    error = pthread_mutex_init(&Mutex, &attributes);
  NativeCheck(pthread_mutexattr_destroy(&attributes), "pthread_mutexattr_destroy");
  if (error != 0) {
    std::memset(static_cast<void*>(&Mutex), 0, sizeof(Mutex));
    return error;
  }
  // Set last, so a failure on any earlier path leaves IsCreated() false.
  Marker = CreatedMarker;
  return 0;
}

void NativeRecursiveLock::Destroy() {
  if (IsCreated())
    NativeCheck(pthread_mutex_destroy(&Mutex), "pthread_mutex_destroy of a recursive lock");
  std::memset(static_cast<void*>(&Mutex), 0, sizeof(Mutex));
  Owner.store(0, std::memory_order_relaxed);
  Depth = 0;
  Marker = 0;
}

void NativeRecursiveLock::Lock() {
  if (!IsCreated())
    NativeAbort("a recursive lock that was not created was locked", 0);
  NativeCheck(pthread_mutex_lock(&Mutex), "pthread_mutex_lock of a recursive lock");
  // Depth is touched only while the mutex is held, so it needs no atomic. Locking twice takes it
  // 0, 1, 2, and only the first step records the owner.
  if (Depth++ == 0)
    Owner.store(NativeThreadCurrentId(), std::memory_order_relaxed);
}

bool NativeRecursiveLock::TryLock() {
  if (!IsCreated())
    NativeAbort("a recursive lock that was not created was tried", 0);
  const int error = pthread_mutex_trylock(&Mutex);
  // EAGAIN: the caller holds it as often as it can be held.
  if (error == EBUSY || error == EAGAIN)
    return false;
  NativeCheck(error, "pthread_mutex_trylock of a recursive lock");
  if (Depth++ == 0)
    Owner.store(NativeThreadCurrentId(), std::memory_order_relaxed);
  return true;
}

bool NativeRecursiveLock::Unlock() {
  // Only the holder gets past this test, so Depth and Owner are its own.
  if (!IsCreated() || !IsHeldByCaller())
    return false;
  // Owner is cleared while the mutex is still held. Cleared after the unlock, the 0 could
  // overwrite the id that the next holder had just stored.
  if (--Depth == 0)
    Owner.store(0, std::memory_order_relaxed);
  NativeCheck(pthread_mutex_unlock(&Mutex), "pthread_mutex_unlock of a recursive lock");
  return true;
}

bool NativeRecursiveLock::IsHeldByCaller() const {
  // Relaxed order is enough: a thread's id is stored and cleared only by that thread, so a stale
  // value left by others never equals the caller's id.
  return Owner.load(std::memory_order_relaxed) == NativeThreadCurrentId();
}

int NativeMonitor::Create() {
  Created = false;
  int error = pthread_mutex_init(&Guard, nullptr);
  if (error != 0)
    return error;
  // Timed waits measure on the monotonic clock, as deadlines do.
  pthread_condattr_t attributes;
  error = pthread_condattr_init(&attributes);
  if (error == 0) {
    error = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (error == 0)
      error = pthread_cond_init(&Changed, &attributes);
    NativeCheck(pthread_condattr_destroy(&attributes), "pthread_condattr_destroy");
  }
  // The mutex already exists here, so a failed condition has to take it down again before the
  // error is returned.
  if (error != 0) {
    NativeCheck(pthread_mutex_destroy(&Guard), "pthread_mutex_destroy");
    return error;
  }
  Created = true;
  return 0;
}

void NativeMonitor::Destroy() {
  if (!Created)
    return;
  Created = false;
  NativeCheck(pthread_cond_destroy(&Changed), "pthread_cond_destroy");
  NativeCheck(pthread_mutex_destroy(&Guard), "pthread_mutex_destroy");
}

void NativeMonitor::Lock() {
  if (!Created)
    NativeAbort("a monitor that was not created was locked", 0);
  NativeCheck(pthread_mutex_lock(&Guard), "pthread_mutex_lock");
}

void NativeMonitor::Unlock() { NativeCheck(pthread_mutex_unlock(&Guard), "pthread_mutex_unlock"); }

void NativeMonitor::Wait() { NativeCheck(pthread_cond_wait(&Changed, &Guard), "pthread_cond_wait"); }

bool NativeMonitor::WaitUntil(int64_t deadline) {
  if (deadline == NativeForever) {
    Wait();
    return true;
  }
  // The quotient gives whole seconds and the remainder goes unscaled into the nanosecond field, so
  // deadlines have to count nanoseconds.
  const timespec until{static_cast<time_t>(deadline / NativeFrequency),
                       static_cast<long>(deadline % NativeFrequency)};
  const int error = pthread_cond_timedwait(&Changed, &Guard, &until);
  // A time-out still returns with Guard held, which lets WaitFor test its predicate a last time.
  if (error == ETIMEDOUT)
    return false;
  NativeCheck(error, "pthread_cond_timedwait");
  return true;
}

void NativeMonitor::WakeAll() {
  NativeCheck(pthread_cond_broadcast(&Changed), "pthread_cond_broadcast");
}

int NativeTimedMutex::Create() {
  Owner = 0;
  Depth = 0;
  return Monitor.Create();
}

void NativeTimedMutex::Destroy() {
  Monitor.Destroy();
  Owner = 0;
  Depth = 0;
}

bool NativeTimedMutex::Lock(int32_t milliseconds) {
  if (!IsCreated())
    return false;
  const int32_t caller = NativeThreadCurrentId();
  NativeMonitorLock hold(Monitor);
  // The monitor is held only for this bookkeeping, not for as long as the mutex is owned. A caller
  // that already owns it passes at once, even with 0 milliseconds.
  const bool acquired = Monitor.WaitFor(milliseconds, [&] { return Owner == 0 || Owner == caller; });
  if (acquired) {
    Owner = caller;
    ++Depth;
  }
  return acquired;
}

bool NativeTimedMutex::Unlock() {
  if (!IsCreated())
    return false;
  NativeMonitorLock hold(Monitor);
  const bool held = Owner == NativeThreadCurrentId();
  // Depth drops only for the owner. Waiters are woken at the last level alone, since before that
  // their predicate could not hold.
  if (held && --Depth == 0) {
    Owner = 0;
    Monitor.WakeAll();
  }
  return held;
}

int NativeSemaphore::Create(int32_t initial, int32_t maximum) {
  // Cleared before the range test, so a semaphore refused with EINVAL counts as not created.
  Monitor.Created = false;
  if (maximum < 1 || initial < 0 || initial > maximum)
    return EINVAL;
  Count = initial;
  Maximum = maximum;
  return Monitor.Create();
}

void NativeSemaphore::Destroy() {
  Monitor.Destroy();
  Count = 0;
  Maximum = 0;
}

bool NativeSemaphore::Wait(int32_t milliseconds) {
  if (!Monitor.Created)
    return false;
  NativeMonitorLock hold(Monitor);
  const bool taken = Monitor.WaitFor(milliseconds, [this] { return Count > 0; });
  if (taken)
    --Count;
  return taken;
}

bool NativeSemaphore::Post(int32_t count) {
  if (!Monitor.Created || count < 1)
    return false;
  NativeMonitorLock hold(Monitor);
  // Compared by subtraction because Count + count could overflow. With Maximum 5 and Count 3,
  // posting 2 fits and posting 3 is refused whole.
  const bool fits = count <= Maximum - Count;
  if (fits) {
    Count += count;
    Monitor.WakeAll();
  }
  return fits;
}

int NativePulseEvent::Create() {
  First = Last = nullptr;
  return Monitor.Create();
}

void NativePulseEvent::Destroy() {
  Monitor.Destroy();
  First = Last = nullptr;
}

bool NativePulseEvent::Wait(int32_t milliseconds) {
  if (!Monitor.Created || milliseconds == 0)
    return false;
  // The queue node lives on this thread's stack, so it must be out of the queue before the return:
  // a waker unlinks it, or the time-out branch below does.
  Waiter waiter;
  NativeMonitorLock hold(Monitor);
  waiter.Previous = Last;
  (Last ? Last->Next : First) = &waiter;
  Last = &waiter;
  if (!Monitor.WaitFor(milliseconds, [&] { return waiter.Woken; })) {
    // Timed out: still queued, so leave the queue.
    (waiter.Previous ? waiter.Previous->Next : First) = waiter.Next;
    (waiter.Next ? waiter.Next->Previous : Last) = waiter.Previous;
  }
  return waiter.Woken;
}

void NativePulseEvent::Wake() {
  if (!Monitor.Created)
    return;
  NativeMonitorLock hold(Monitor);
  if (Waiter* waiter = First) {
    // Unlinking and setting Woken happen under one hold, so a waiter timing out just then finds
    // Woken true and does not unlink itself again. The broadcast reaches all sleepers, but only
    // this one's predicate has changed.
    First = waiter->Next;
    (First ? First->Previous : Last) = nullptr;
    waiter->Woken = true;
    Monitor.WakeAll();
  }
}

void NativePulseEvent::WakeAll() {
  if (!Monitor.Created)
    return;
  NativeMonitorLock hold(Monitor);
  // Released waiters cannot return, and so end their nodes, until the monitor is let go; the Next
  // links therefore stay valid throughout the loop.
  for (Waiter* waiter = First; waiter; waiter = waiter->Next)
    waiter->Woken = true;
  if (First)
    Monitor.WakeAll();
  First = Last = nullptr;
}

} // namespace Sorrel::Platform::Native
