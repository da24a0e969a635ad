#pragma once

#include "sorrel/platform/native/native_clock.h"
#include "sorrel/platform/native/native_sync.h"

#include <cstdint>

namespace Sorrel::System {

// A lock with a condition of its own: state guarded by the lock is tested
// and slept on in one step, so a change made under the lock between a
// waiter's test and its sleep is never missed.
//
//   // a consumer                         // a producer
//   MonitorLock hold(&Guard);             MonitorLock hold(&Guard);
//   Guard.Wait(-1, [&] { return Ready; }); Ready = true;
//                                         Guard.Notify();
//
// Unlike WaitCondition, whose conditions share one process-wide lock and
// whose every Set takes it, a Monitor costs a wake-up only when a thread
// sleeps on it: a waiter sleeps only while its test fails and is counted
// while it sleeps, and Notify wakes nobody when that count is 0. The
// sleepers are woken once the notifier has left the lock, so that they do
// not wake only to wait for it, or once it sleeps in Wait itself.
//
// Not recursive: the thread that holds the lock does not enter it again.
// When the platform refuses the lock, an error line says so, and any use of
// the Monitor then stops the program. A Monitor is destroyed only when no
// thread holds it, waits on it or is leaving it.
class Monitor {
public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Blocks until the calling thread holds the lock.
  void Enter();
  // Gives up the lock, then wakes the sleepers when a Notify asked for it.
  void Leave();

  // The caller holds the lock. Sleeps while `ready()` is false, until woken
  // and finding it true or until the milliseconds pass (0 only tests, -1
  // waits without limit), and answers the last `ready()`: tested once
  // first and once after every wake-up, always under the lock.
  template <typename Ready> bool Wait(int32_t milliseconds, Ready ready) {
    const int64_t deadline = Platform::Native::NativeDeadline(milliseconds);
    bool met = ready();
    for (bool inTime = milliseconds != 0; !met && inTime; met = ready()) {
      // A Notify of this thread's own is delivered before it sleeps: the
      // lock it gives up here is not left through Leave.
      if (Waking) {
        Waking = false;
        Handle.WakeAll();
      }
      ++Sleepers;
      inTime = Handle.WaitUntil(deadline);
      --Sleepers;
    }
    return met;
  }
  // The caller holds the lock and changed what waiters test: the threads
  // sleeping in Wait now are woken when the caller leaves. Nothing when
  // none sleeps.
  void Notify() { Waking = Waking || Sleepers > 0; }
  // The caller holds the lock: the threads sleeping in Wait.
  int32_t Sleeping() const { return Sleepers; }

private:
  Platform::Native::NativeMonitor Handle;
  int32_t Sleepers = 0;
  bool Waking = false;
};

// Holds a Monitor for the lifetime of the scope.
class MonitorLock {
public:
  explicit MonitorLock(Monitor* monitor) : Held(monitor) { Held->Enter(); }
  ~MonitorLock() { Held->Leave(); }
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;

private:
  Monitor* Held;
};

} // namespace Sorrel::System
