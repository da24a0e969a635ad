#pragma once

#include "sorrel/platform/native/native_sync.h"

namespace Sorrel::System {

// A recursive in-process lock: the thread that holds it may enter it again and
// must leave it as often. Its storage reads as all zero before it is
// initialised and again after it is destroyed (IsInitialised tells which).
//
// The constructor is constant: a static Critical is usable before any
// constructor runs, so code that logs during static initialisation finds its
// lock ready.
class Critical {
public:
  constexpr Critical() = default;
  ~Critical();

  Critical(const Critical&) = delete;
  Critical& operator=(const Critical&) = delete;

  // Zero-fills the storage, then creates the lock; true. When the platform
  // refuses the lock (or cannot make it recursive), writes an error line and
  // answers false, leaving the storage zero-filled.
  bool Initialise();
  // Destroys the lock and zero-fills the storage; always true. Destroying a
  // lock that a thread holds stops the program.
  bool Destroy();

  // Blocks until the calling thread holds the lock; true. Entering a
  // Critical that is not initialised stops the program: it would guard
  // nothing.
  bool Enter();
  // Gives up one level of the caller's ownership; true. False, changing
  // nothing, when the caller does not hold the lock.
  bool Leave();
  // True when entered (the caller must then leave); false when another thread
  // holds the lock.
  bool TryEnter();
  // True when another thread holds the lock; false when nobody or the caller
  // holds it.
  bool IsLocked();
  // True when the calling thread holds the lock.
  bool IsOwner() const;
  // True between Initialise (or construction) and Destroy.
  bool IsInitialised() const { return Lock.IsCreated(); }

private:
  Platform::Native::NativeRecursiveLock Lock;
};

// Holds a Critical (which may be null) for the lifetime of the scope.
class CriticalLock {
public:
  explicit CriticalLock(Critical* critical) : Held(critical) {
    if (Held)
      Held->Enter();
  }
  ~CriticalLock() {
    if (Held)
      Held->Leave();
  }

  CriticalLock(const CriticalLock&) = delete;
  CriticalLock& operator=(const CriticalLock&) = delete;

private:
  Critical* Held;
};

} // namespace Sorrel::System
