#include "sorrel/platform/mutex.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

Mutex::Mutex() { Create(); }

Mutex::~Mutex() { Close(); }

void Mutex::Create() {
  Handle.Close();
  if (const int error = Handle.Create())
    SORREL_ERROR("Mutex::Create - Error %d, Could not create mutex\n", error);
}

void Mutex::Close() { Handle.Close(); }

bool Mutex::Wait(int32_t milliseconds) { return Handle.Wait(milliseconds); }

bool Mutex::TryWait() { return Handle.Wait(0); }

bool Mutex::Release() { return Handle.Release(); }

bool Mutex::IsLocked(int32_t milliseconds) {
  if (!Wait(milliseconds))
    return true;
  Release();
  return false;
}

} // namespace Sorrel::System
