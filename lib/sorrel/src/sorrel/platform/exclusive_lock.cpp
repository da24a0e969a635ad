/*
 * Lets one thread at a time hold a lock that refuses even its owner a second entry, by pairing a
 * recursive lock with the owner's thread id, 0 meaning free.
 */
#include "sorrel/platform/exclusive_lock.h"

#include "sorrel/platform/native/native_thread.h"

namespace Sorrel::System {

using Platform::Native::NativeThreadCurrentId;

bool ExclusiveLock::TryAcquire() {
  if (Owner.load() != 0 || !Held.TryEnter())
    return false;
  // Held is recursive: entering it again succeeds for the owner itself.
  if (Owner.load() != 0) {
    Held.Leave();
    return false;
  }
  Owner.store(NativeThreadCurrentId());
  return true;
}

bool ExclusiveLock::Release() {
  if (!Releasing.TryEnter())
    return false;
  if (Owner.load() == NativeThreadCurrentId()) {
    // Cleared while Held is still ours; done afterwards, it could wipe out the next owner's id.
    Owner.store(0);
    Held.Leave();
  }
  Releasing.Leave();
  return true;
}

bool ExclusiveLock::IsOwner() const { return Owner.load() == NativeThreadCurrentId(); }

} // namespace Sorrel::System
