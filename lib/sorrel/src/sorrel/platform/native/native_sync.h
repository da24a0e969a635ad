#pragma once

// POSIX locks behind Sorrel's platform classes. Nothing here knows Sorrel's
// types; every operation reports through its result.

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

} // namespace Sorrel::Platform::Native
