#pragma once

#include "sorrel/platform/native/native_sync.h"

#include <cstdint>

namespace Sorrel::System {

// A recursive mutex with timed waits; only its holder can release it. Times
// are milliseconds; -1 waits without limit.
class Mutex {
public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Creates the platform mutex (closing an earlier one), not held. A failure
  // writes an error line with the platform's error number; the Mutex then
  // answers false to every Wait.
  void Create();
  void Close();

  // True when the caller holds the mutex (once more) within the time; false
  // on time-out or failure.
  bool Wait(int32_t milliseconds);
  // Wait without waiting.
  bool TryWait();
  // True when the caller held the mutex and gave up one level of it.
  bool Release();
  // Probe: when the mutex can be taken within the time, releases it again and
  // answers false; otherwise true. Held by the caller itself it answers false.
  bool IsLocked(int32_t milliseconds);

private:
  Platform::Native::NativeTimedMutex Handle;
};

// Holds a Mutex (which may be null) for the lifetime of the scope, waiting for
// it without limit. The scope never runs unguarded: a Mutex that cannot be
// held at all (its creation failed, or it was closed) stops the program with
// a failure line, as a lock that fails does in the native layer.
class MutexLock {
public:
  explicit MutexLock(Mutex* mutex);
  ~MutexLock() {
    if (Held)
      Held->Release();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

private:
  Mutex* Held;
};

} // namespace Sorrel::System
