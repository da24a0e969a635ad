#pragma once

// POSIX locks, semaphores and wake-ups behind Sorrel's platform classes.
// Nothing here knows Sorrel's types; every operation reports through its
// result.
//
// Timed operations take milliseconds: a negative count waits without limit,
// 0 only tries, and a positive count is measured on the monotonic clock.

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace Sorrel::Platform::Native {

// A recursive lock that knows its owning thread. A constant-initialised
// instance is usable before any constructor runs and needs no destruction.
// `Marker` is non-zero exactly while the lock is initialised, so storage that
// was zero-filled and never initialised can be told apart.
struct NativeRecursiveLock {
  pthread_mutex_t Mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  std::atomic<int32_t> Owner{0};
  int32_t Depth = 0;
  uint32_t Marker = InitialisedMarker;

  static constexpr uint32_t InitialisedMarker = 0x43524954u;

  // Initialises zero-filled (or destroyed) storage; false when the platform
  // refuses to create the mutex.
  bool Init();
  // Releases the platform mutex and zero-fills the storage again.
  void Destroy();
  bool Lock();
  bool Unlock();
  bool TryLock();
  bool HeldByCaller() const;
  bool IsInitialised() const { return Marker == InitialisedMarker; }
};

// Creates a condition variable whose timed waits measure on the monotonic
// clock; 0 or the platform's error number.
int NativeConditionCreate(pthread_cond_t& condition);
// Sleeps on the condition until the deadline (see NativeDeadline); the caller
// holds the mutex, which is released for the sleep and held again afterwards.
// False when the deadline passed; true when woken, which may be spurious:
// callers test their state again.
bool NativeConditionWait(pthread_cond_t& condition, pthread_mutex_t& mutex, int64_t deadline);

// A recursive mutex with timed waits. Unlike NativeRecursiveLock it can be
// waited for with a time-out, and only its holder can release it.
struct NativeTimedMutex {
  pthread_mutex_t Guard{};
  pthread_cond_t Released{};
  int32_t Owner = 0;
  int32_t Depth = 0;
  bool Created = false;

  // 0 when created, else the platform's error number.
  int Create();
  void Close();
  // True when the caller holds the mutex (once more) within the time; false
  // on time-out or when it was never created.
  bool Wait(int32_t milliseconds);
  // Gives up one level of the caller's hold; false when the caller does not
  // hold it.
  bool Release();
};

// A counting semaphore with a maximum count.
struct NativeSemaphore {
  pthread_mutex_t Guard{};
  pthread_cond_t Raised{};
  int32_t Count = 0;
  int32_t Maximum = 0;
  bool Created = false;

  // 0 when created; EINVAL unless 0 <= initial <= maximum and maximum > 0;
  // else the platform's error number.
  int Create(int32_t initial, int32_t maximum);
  void Close();
  // True when a count was taken within the time.
  bool Wait(int32_t milliseconds);
  // Adds the count; false, changing nothing, when the count is below 1 or the
  // sum would pass the maximum.
  bool Release(int32_t count);
};

// A wake-up without memory: a pulse releases threads that wait at that moment
// and is lost when nobody waits. Waiters are released in the order they came.
struct NativePulseEvent {
  struct Waiter {
    Waiter* Previous = nullptr;
    Waiter* Next = nullptr;
    bool Pulsed = false;
  };

  pthread_mutex_t Guard{};
  pthread_cond_t Woken{};
  Waiter* First = nullptr;
  Waiter* Last = nullptr;
  bool Created = false;

  // 0 when created, else the platform's error number.
  int Create();
  // Nobody may wait any more.
  void Close();
  // True when a pulse released the caller; false when the time ran out (at
  // once for 0) or the event was never created.
  bool Wait(int32_t milliseconds);
  // Releases the longest-waiting current waiter, if any.
  void PulseOne();
  // Releases every current waiter.
  void PulseAll();
};

// A plain mutex with one condition: state guarded by the mutex is tested and
// slept on in one step, so a change made under it is never missed.
struct NativeMonitor {
  pthread_mutex_t Guard{};
  pthread_cond_t Changed{};
  bool Created = false;

  // 0 when created, else the platform's error number.
  int Create();
  void Close();
  void Enter();
  void Leave();
  // The caller holds the monitor. Sleeps until WakeAll or until the deadline
  // (see NativeDeadline) passes; false when it passed. A wake-up may be
  // spurious: callers test their state again.
  bool Wait(int64_t deadline);
  void WakeAll();
};

} // namespace Sorrel::Platform::Native
