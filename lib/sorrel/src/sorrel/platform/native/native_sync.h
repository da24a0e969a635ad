#pragma once

// POSIX locks, semaphores and wake-ups behind Sorrel's platform classes.
// Nothing here knows Sorrel's types; every operation reports through its
// result, and a platform failure that cannot happen in a correct program
// aborts (native_failure.h).
//
// The verbs are the same on every struct:
//   Create / Destroy       make the object in place (an error number, 0 when
//                          made) and undo that; a created object must be
//                          destroyed, and destroying a busy one aborts;
//   Lock / TryLock / Unlock  for locks; Unlock answers false, changing
//                          nothing, when the caller does not hold the lock;
//   Wait / Wake / WakeAll  for things waited on; a timed Wait answers whether
//                          it was satisfied in time. A semaphore is Posted,
//                          not Woken: its count remembers what nobody waited
//                          for.
// Timed operations take milliseconds: a negative count waits without limit,
// 0 only tries, and a positive count is measured on the monotonic clock.

#include "sorrel/platform/native/native_clock.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace Sorrel::Platform::Native {

// A recursive lock that knows its owning thread. A constant-initialised
// instance is created before any constructor runs and needs no destruction.
// `Marker` is non-zero exactly while the lock is created, so storage that was
// zero-filled and never created can be told apart. A lock that is not created
// is never used as a plain one: locking it aborts.
struct NativeRecursiveLock {
  pthread_mutex_t Mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  std::atomic<int32_t> Owner{0};
  int32_t Depth = 0;
  uint32_t Marker = CreatedMarker;

  static constexpr uint32_t CreatedMarker = 0x43524954u;

  // Creates the lock in zero-filled (or destroyed) storage; 0, or the
  // platform's error number with the storage left zero-filled, also when the
  // lock cannot be made recursive.
  [[nodiscard]] int Create();
  // Releases the platform mutex and zero-fills the storage again.
  void Destroy();
  // Blocks until the caller holds the lock (once more).
  void Lock();
  // True when the caller now holds the lock (once more); false when another
  // thread holds it.
  [[nodiscard]] bool TryLock();
  // Gives up one level of the caller's hold; false, changing nothing, when
  // the caller does not hold the lock.
  [[nodiscard]] bool Unlock();
  bool IsHeldByCaller() const;
  bool IsCreated() const { return Marker == CreatedMarker; }
};

// A plain mutex with one condition: state guarded by the mutex is tested and
// slept on in one step, so a change made under it is never missed. The
// building block of the other structs here and of the thread records.
struct NativeMonitor {
  pthread_mutex_t Guard{};
  pthread_cond_t Changed{};
  bool Created = false;

  // 0 when created, else the platform's error number (nothing is created).
  [[nodiscard]] int Create();
  void Destroy();
  // Using a monitor that is not created aborts.
  void Lock();
  void Unlock();
  // The caller holds the monitor. Sleeps until woken; a wake-up may be
  // spurious: callers test their state again.
  void Wait();
  // The same with a deadline (see NativeDeadline); false when it passed.
  [[nodiscard]] bool WaitUntil(int64_t deadline);
  // Sleeps until `ready()` holds or the milliseconds pass (0 only tests, a
  // negative count waits without limit); answers `ready()`.
  template <typename Ready> bool WaitFor(int32_t milliseconds, Ready ready) {
    const int64_t deadline = NativeDeadline(milliseconds);
    bool inTime = milliseconds != 0;
    while (!ready() && inTime)
      inTime = WaitUntil(deadline);
    return ready();
  }
  void WakeAll();
};

// Holds a monitor for the scope.
class NativeMonitorLock {
public:
  explicit NativeMonitorLock(NativeMonitor& monitor) : Held(monitor) { Held.Lock(); }
  ~NativeMonitorLock() { Held.Unlock(); }
  NativeMonitorLock(const NativeMonitorLock&) = delete;
  NativeMonitorLock& operator=(const NativeMonitorLock&) = delete;

private:
  NativeMonitor& Held;
};

// A recursive mutex with timed waits. Unlike NativeRecursiveLock it can be
// waited for with a time-out, and it may fail to be created.
struct NativeTimedMutex {
  NativeMonitor Monitor;
  int32_t Owner = 0;
  int32_t Depth = 0;

  [[nodiscard]] int Create();
  void Destroy();
  // True when the caller holds the mutex (once more) within the time; false
  // on time-out or when it is not created.
  [[nodiscard]] bool Lock(int32_t milliseconds);
  [[nodiscard]] bool TryLock() { return Lock(0); }
  // Gives up one level of the caller's hold; false when the caller does not
  // hold it.
  [[nodiscard]] bool Unlock();
  bool IsCreated() const { return Monitor.Created; }
};

// A counting semaphore with a maximum count.
struct NativeSemaphore {
  NativeMonitor Monitor;
  int32_t Count = 0;
  int32_t Maximum = 0;

  // 0 when created; EINVAL unless 0 <= initial <= maximum and maximum > 0;
  // else the platform's error number.
  [[nodiscard]] int Create(int32_t initial, int32_t maximum);
  void Destroy();
  // True when a count was taken within the time; false at once when the
  // semaphore is not created.
  [[nodiscard]] bool Wait(int32_t milliseconds);
  // Adds the count; false, changing nothing, when the count is below 1, the
  // sum would pass the maximum or the semaphore is not created.
  [[nodiscard]] bool Post(int32_t count);
};

// A wake-up without memory: a Wake releases threads that wait at that moment
// and is lost when nobody waits. Waiters are released in the order they came.
struct NativePulseEvent {
  struct Waiter {
    Waiter* Previous = nullptr;
    Waiter* Next = nullptr;
    bool Woken = false;
  };

  NativeMonitor Monitor;
  Waiter* First = nullptr;
  Waiter* Last = nullptr;

  [[nodiscard]] int Create();
  // Nobody may wait any more.
  void Destroy();
  // True when a Wake released the caller; false when the time ran out (at
  // once for 0) or the event is not created.
  [[nodiscard]] bool Wait(int32_t milliseconds);
  // Releases the longest-waiting current waiter, if any.
  void Wake();
  // Releases every current waiter.
  void WakeAll();
};

} // namespace Sorrel::Platform::Native
