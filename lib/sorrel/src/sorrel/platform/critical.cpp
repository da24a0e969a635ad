/*
 * Wraps the native recursive lock, turning a creation error into an error line and false.
 */
#include "sorrel/platform/critical.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

Critical::~Critical() { Destroy(); }

bool Critical::Initialise() {
  // Lets a lock that already exists be initialised anew.
  Lock.Destroy();
  if (const int error = Lock.Create()) {
    SORREL_ERROR("Critical::Initialise - Error %d, Could not create critical section\n", error);
    return false;
  }
  return true;
}

bool Critical::Destroy() {
  Lock.Destroy();
  return true;
}

bool Critical::Enter() {
  Lock.Lock();
  return true;
}

bool Critical::Leave() { return Lock.Unlock(); }

bool Critical::TryEnter() { return Lock.TryLock(); }

bool Critical::IsLocked() {
  if (!TryEnter())
    return true;
  // Undoes the level TryEnter just took; without it the caller would keep the lock.
  Leave();
  return false;
}

bool Critical::IsOwner() const { return Lock.IsHeldByCaller(); }

} // namespace Sorrel::System
