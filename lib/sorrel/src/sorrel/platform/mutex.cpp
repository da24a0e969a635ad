/*
 * Passes a recursive, timed lock on to the native mutex, with a scoped holder that goes on only
 * once it has the lock.
 */
#include "sorrel/platform/mutex.h"

#include "sorrel/system/console.h"

#include <cstdlib>

namespace Sorrel::System {

Mutex::Mutex() { Create(); }

Mutex::~Mutex() { Close(); }

void Mutex::Create() {
  // The constructor comes through here too, so Destroy also runs on a handle not yet created.
  Handle.Destroy();
  if (const int error = Handle.Create())
    SORREL_ERROR("Mutex::Create - Error %d, Could not create mutex\n", error);
}

void Mutex::Close() { Handle.Destroy(); }

bool Mutex::Wait(int32_t milliseconds) { return Handle.Lock(milliseconds); }

bool Mutex::TryWait() { return Handle.TryLock(); }

bool Mutex::Release() { return Handle.Unlock(); }

bool Mutex::IsLocked(int32_t milliseconds) {
  if (!Wait(milliseconds))
    return true;
  // Gives back only the level the probe took, so a caller that already held the mutex keeps its
  // depth.
  Release();
  return false;
}

MutexLock::MutexLock(Mutex* mutex) : Held(mutex) {
  if (Held && !Held->Wait(-1)) {
    // Running the scope unguarded would let other threads in with the caller.
    SORREL_FAILURE("MutexLock::MutexLock - The mutex cannot be held; stopping.\n");
    std::abort();
  }
}

} // namespace Sorrel::System
