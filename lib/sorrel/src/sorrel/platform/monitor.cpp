/*
 * Puts the lock half of the monitor on the native handle and delays a requested wake-up until the
 * lock is free.
 */
#include "sorrel/platform/monitor.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

Monitor::Monitor() {
  if (const int error = Handle.Create())
    SORREL_ERROR("Monitor::Monitor - Error %d, Could not create the monitor\n", error);
}

Monitor::~Monitor() { Handle.Destroy(); }

void Monitor::Enter() { Handle.Lock(); }

void Monitor::Leave() {
  // Read and cleared while the lock still guards it; after Unlock another thread may set it.
  const bool wake = Waking;
  Waking = false;
  Handle.Unlock();
  if (wake)
    Handle.WakeAll();
}

} // namespace Sorrel::System
