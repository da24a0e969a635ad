#include "sorrel/platform/critical.h"

namespace Sorrel::System {

Critical::~Critical() { Destroy(); }

bool Critical::Initialise() {
  Lock.Destroy();
  Lock.Init();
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

bool Critical::Leave() {
  Lock.Unlock();
  return true;
}

bool Critical::TryEnter() { return Lock.TryLock(); }

bool Critical::IsLocked() {
  if (!TryEnter())
    return true;
  Leave();
  return false;
}

bool Critical::IsOwner() const { return Lock.HeldByCaller(); }

} // namespace Sorrel::System
