/*
 * Keeps the claim as an atomic thread id, changed under the Critical but read without it.
 */
#include "sorrel/platform/owner_lock.h"

#include "sorrel/platform/native/native_thread.h"

namespace Sorrel::System {

using Platform::Native::NativeThreadCurrentId;

bool OwnerLock::Acquire() {
  CriticalLock hold(&Lock);
  if (Owner.load() == 0)
    Owner.store(NativeThreadCurrentId());
  return true;
}

bool OwnerLock::Release() {
  CriticalLock hold(&Lock);
  // Claims are not counted: after two Acquires by one thread, a single Release leaves 0.
  Owner.store(0);
  return true;
}

bool OwnerLock::IsOwned() const { return Owner.load() != 0; }

bool OwnerLock::IsOwner() const { return Owner.load() == NativeThreadCurrentId(); }

} // namespace Sorrel::System
