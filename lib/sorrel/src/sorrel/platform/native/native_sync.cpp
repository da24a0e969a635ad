#include "sorrel/platform/native/native_sync.h"

#include "sorrel/platform/native/native_clock.h"
#include "sorrel/platform/native/native_thread.h"

#include <errno.h>
#include <time.h>

#include <cstring>

namespace Sorrel::Platform::Native {

bool NativeRecursiveLock::Init() {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0)
    return false;
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const bool created = pthread_mutex_init(&Mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  Owner.store(0, std::memory_order_relaxed);
  Depth = 0;
  Marker = created ? InitialisedMarker : 0;
  return created;
}

void NativeRecursiveLock::Destroy() {
  if (IsInitialised())
    pthread_mutex_destroy(&Mutex);
  std::memset(static_cast<void*>(&Mutex), 0, sizeof(Mutex));
  Owner.store(0, std::memory_order_relaxed);
  Depth = 0;
  Marker = 0;
}

bool NativeRecursiveLock::Lock() {
  if (pthread_mutex_lock(&Mutex) != 0)
    return false;
  if (Depth++ == 0)
    Owner.store(NativeThreadCurrentId(), std::memory_order_relaxed);
  return true;
}

bool NativeRecursiveLock::Unlock() {
  if (Depth > 0 && --Depth == 0)
    Owner.store(0, std::memory_order_relaxed);
  return pthread_mutex_unlock(&Mutex) == 0;
}

bool NativeRecursiveLock::TryLock() {
  if (pthread_mutex_trylock(&Mutex) != 0)
    return false;
  if (Depth++ == 0)
    Owner.store(NativeThreadCurrentId(), std::memory_order_relaxed);
  return true;
}

bool NativeRecursiveLock::HeldByCaller() const {
  return Owner.load(std::memory_order_relaxed) == NativeThreadCurrentId();
}


namespace {

// Creates a mutex and its condition together, or neither.
int CreatePair(pthread_mutex_t& mutex, pthread_cond_t& condition) {
  const int error = pthread_mutex_init(&mutex, nullptr);
  if (error != 0)
    return error;
  const int conditionError = NativeConditionCreate(condition);
  if (conditionError != 0)
    pthread_mutex_destroy(&mutex);
  return conditionError;
}

void DestroyPair(pthread_mutex_t& mutex, pthread_cond_t& condition) {
  pthread_cond_destroy(&condition);
  pthread_mutex_destroy(&mutex);
}

} // namespace

int NativeConditionCreate(pthread_cond_t& condition) {
  pthread_condattr_t attributes;
  int error = pthread_condattr_init(&attributes);
  if (error != 0)
    return error;
  error = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  if (error == 0)
    error = pthread_cond_init(&condition, &attributes);
  pthread_condattr_destroy(&attributes);
  return error;
}

bool NativeConditionWait(pthread_cond_t& condition, pthread_mutex_t& mutex, int64_t deadline) {
  if (deadline == NativeForever)
    return pthread_cond_wait(&condition, &mutex) == 0;
  const timespec until{static_cast<time_t>(deadline / NativeFrequency),
                       static_cast<long>(deadline % NativeFrequency)};
  return pthread_cond_timedwait(&condition, &mutex, &until) != ETIMEDOUT;
}

int NativeTimedMutex::Create() {
  Owner = 0;
  Depth = 0;
  const int error = CreatePair(Guard, Released);
  Created = error == 0;
  return error;
}

void NativeTimedMutex::Close() {
  if (Created)
    DestroyPair(Guard, Released);
  Created = false;
  Owner = 0;
  Depth = 0;
}

bool NativeTimedMutex::Wait(int32_t milliseconds) {
  if (!Created)
    return false;
  const int32_t caller = NativeThreadCurrentId();
  const int64_t deadline = NativeDeadline(milliseconds);
  pthread_mutex_lock(&Guard);
  bool inTime = milliseconds != 0;
  while (Owner != 0 && Owner != caller && inTime)
    inTime = NativeConditionWait(Released, Guard, deadline);
  const bool acquired = Owner == 0 || Owner == caller;
  if (acquired) {
    Owner = caller;
    ++Depth;
  }
  pthread_mutex_unlock(&Guard);
  return acquired;
}

bool NativeTimedMutex::Release() {
  if (!Created)
    return false;
  pthread_mutex_lock(&Guard);
  const bool held = Owner == NativeThreadCurrentId();
  if (held && --Depth == 0) {
    Owner = 0;
    pthread_cond_signal(&Released);
  }
  pthread_mutex_unlock(&Guard);
  return held;
}

int NativeSemaphore::Create(int32_t initial, int32_t maximum) {
  Created = false;
  if (maximum < 1 || initial < 0 || initial > maximum)
    return EINVAL;
  Count = initial;
  Maximum = maximum;
  const int error = CreatePair(Guard, Raised);
  Created = error == 0;
  return error;
}

void NativeSemaphore::Close() {
  if (Created)
    DestroyPair(Guard, Raised);
  Created = false;
  Count = 0;
  Maximum = 0;
}

bool NativeSemaphore::Wait(int32_t milliseconds) {
  if (!Created)
    return false;
  const int64_t deadline = NativeDeadline(milliseconds);
  pthread_mutex_lock(&Guard);
  bool inTime = milliseconds != 0;
  while (Count == 0 && inTime)
    inTime = NativeConditionWait(Raised, Guard, deadline);
  const bool taken = Count > 0;
  if (taken)
    --Count;
  pthread_mutex_unlock(&Guard);
  return taken;
}

bool NativeSemaphore::Release(int32_t count) {
  if (!Created || count < 1)
    return false;
  pthread_mutex_lock(&Guard);
  const bool fits = count <= Maximum - Count;
  if (fits) {
    Count += count;
    pthread_cond_broadcast(&Raised);
  }
  pthread_mutex_unlock(&Guard);
  return fits;
}

int NativePulseEvent::Create() {
  First = Last = nullptr;
  const int error = CreatePair(Guard, Woken);
  Created = error == 0;
  return error;
}

void NativePulseEvent::Close() {
  if (Created)
    DestroyPair(Guard, Woken);
  Created = false;
  First = Last = nullptr;
}

bool NativePulseEvent::Wait(int32_t milliseconds) {
  if (!Created || milliseconds == 0)
    return false;
  const int64_t deadline = NativeDeadline(milliseconds);
  Waiter waiter;
  pthread_mutex_lock(&Guard);
  waiter.Previous = Last;
  (Last ? Last->Next : First) = &waiter;
  Last = &waiter;
  bool inTime = true;
  while (!waiter.Pulsed && inTime)
    inTime = NativeConditionWait(Woken, Guard, deadline);
  if (!waiter.Pulsed) {
    // Timed out: still queued, so leave the queue.
    (waiter.Previous ? waiter.Previous->Next : First) = waiter.Next;
    (waiter.Next ? waiter.Next->Previous : Last) = waiter.Previous;
  }
  pthread_mutex_unlock(&Guard);
  return waiter.Pulsed;
}

void NativePulseEvent::PulseOne() {
  if (!Created)
    return;
  pthread_mutex_lock(&Guard);
  if (Waiter* waiter = First) {
    First = waiter->Next;
    (First ? First->Previous : Last) = nullptr;
    waiter->Pulsed = true;
    pthread_cond_broadcast(&Woken);
  }
  pthread_mutex_unlock(&Guard);
}

void NativePulseEvent::PulseAll() {
  if (!Created)
    return;
  pthread_mutex_lock(&Guard);
  for (Waiter* waiter = First; waiter; waiter = waiter->Next)
    waiter->Pulsed = true;
  if (First)
    pthread_cond_broadcast(&Woken);
  First = Last = nullptr;
  pthread_mutex_unlock(&Guard);
}

int NativeMonitor::Create() {
  const int error = CreatePair(Guard, Changed);
  Created = error == 0;
  return error;
}

void NativeMonitor::Close() {
  if (Created)
    DestroyPair(Guard, Changed);
  Created = false;
}

void NativeMonitor::Enter() { pthread_mutex_lock(&Guard); }

void NativeMonitor::Leave() { pthread_mutex_unlock(&Guard); }

bool NativeMonitor::Wait(int64_t deadline) {
  return NativeConditionWait(Changed, Guard, deadline);
}

void NativeMonitor::WakeAll() { pthread_cond_broadcast(&Changed); }

} // namespace Sorrel::Platform::Native
