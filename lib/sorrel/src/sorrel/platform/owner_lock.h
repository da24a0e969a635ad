#pragma once

#include "sorrel/platform/critical.h"

#include <atomic>
#include <cstdint>

namespace Sorrel::System {

// A Critical plus a claim: the id of the thread that acquired the lock, 0 when
// unclaimed. The claim is not a lock: Acquire does not wait for another
// thread's claim to end, and Release clears any thread's claim. Callers that
// must wait for a claim to end pair it with a Critical of their own.
class OwnerLock {
public:
  OwnerLock() = default;
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

  // Claims the lock for the calling thread unless another thread has claimed
  // it (that claim stays); true.
  bool Acquire();
  // Clears the claim, whichever thread calls; true.
  bool Release();
  // True while some thread has claimed the lock.
  bool IsOwned() const;
  // True when the calling thread has claimed the lock.
  bool IsOwner() const;

private:
  // Guards changes of the claim.
  Critical Lock;
  std::atomic<int32_t> Owner{0};
};

} // namespace Sorrel::System
