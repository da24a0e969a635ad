#include "sorrel/platform/native/native_sync.h"

#include "sorrel/platform/native/native_thread.h"

#include <cstring>

namespace Sorrel::Platform::Native {

bool NativeRecursiveLock::Init() {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0)
    return false;
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const bool created = pthread_mutex_init(&Mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  Owner.store(0, std::memory_order_relaxed);
  Depth = 0;
  Marker = created ? InitialisedMarker : 0;
  return created;
}

void NativeRecursiveLock::Destroy() {
  if (IsInitialised())
    pthread_mutex_destroy(&Mutex);
  std::memset(static_cast<void*>(&Mutex), 0, sizeof(Mutex));
  Owner.store(0, std::memory_order_relaxed);
  Depth = 0;
  Marker = 0;
}

bool NativeRecursiveLock::Lock() {
  if (pthread_mutex_lock(&Mutex) != 0)
    return false;
  if (Depth++ == 0)
    Owner.store(NativeThreadCurrentId(), std::memory_order_relaxed);
  return true;
}

bool NativeRecursiveLock::Unlock() {
  if (Depth > 0 && --Depth == 0)
    Owner.store(0, std::memory_order_relaxed);
  return pthread_mutex_unlock(&Mutex) == 0;
}

bool NativeRecursiveLock::TryLock() {
  if (pthread_mutex_trylock(&Mutex) != 0)
    return false;
  if (Depth++ == 0)
    Owner.store(NativeThreadCurrentId(), std::memory_order_relaxed);
  return true;
}

bool NativeRecursiveLock::HeldByCaller() const {
  return Owner.load(std::memory_order_relaxed) == NativeThreadCurrentId();
}

} // namespace Sorrel::Platform::Native
