#include "sorrel/platform/semaphore.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

Semaphore::Semaphore(int32_t maximum) {
  if (const int error = Handle.Create(0, maximum))
    SORREL_ERROR("Semaphore::Semaphore - Error %d, Could not create semaphore\n", error);
}

Semaphore::~Semaphore() { Close(); }

void Semaphore::Close() { Handle.Close(); }

bool Semaphore::Wait() {
  Handle.Wait(-1);
  return false;
}

bool Semaphore::Release() {
  Handle.Release(1);
  return false;
}

} // namespace Sorrel::System
