#pragma once

#include "sorrel/platform/critical.h"

#include <atomic>
#include <cstdint>

namespace Sorrel::System {

// An owner lock that is only ever taken without waiting: one thread at a time
// owns it, and a second attempt, even by the owner, fails.
class ExclusiveLock {
public:
  ExclusiveLock() = default;
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  // True when the calling thread now owns the lock; false, changing nothing,
  // when any thread (the caller included) owns it already.
  bool TryAcquire();
  // Gives up the caller's ownership (another thread's stays); true, or false
  // when another release was under way and nothing was done.
  bool Release();
  bool IsOwner() const;

private:
  // Held by the owner for as long as it owns the lock.
  Critical Held;
  // Guards releasing.
  Critical Releasing;
  std::atomic<int32_t> Owner{0};
};

} // namespace Sorrel::System
