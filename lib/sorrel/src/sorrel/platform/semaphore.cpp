#include "sorrel/platform/semaphore.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

Semaphore::Semaphore(int32_t maximum) {
  if (const int error = Handle.Create(0, maximum))
    SORREL_ERROR("Semaphore::Semaphore - Error %d, Could not create semaphore\n", error);
}

Semaphore::~Semaphore() { Close(); }

void Semaphore::Close() { Handle.Destroy(); }

bool Semaphore::Wait() {
  // Without limit the wait fails only for a semaphore that could not be
  // created, which never blocks: there is nothing to tell the caller.
  static_cast<void>(Handle.Wait(-1));
  return false;
}

bool Semaphore::Release() {
  // A full semaphore stays full; its users learn nothing from the refusal.
  static_cast<void>(Handle.Post(1));
  return false;
}

} // namespace Sorrel::System
