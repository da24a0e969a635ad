/*
 * Forwards waits and pulses to a native pulse event, beside a separate recursive lock for the
 * caller's own state.
 */
#include "sorrel/platform/event.h"

#include "sorrel/system/console.h"

namespace Sorrel::System {

Event::Event() {
  if (const int error = Handle.Create())
    SORREL_ERROR("Event::Event - Error %d, Could not create event\n", error);
}

Event::~Event() { Handle.Destroy(); }

// The native wait answers true for a wake-up, hence the negation.
bool Event::Wait(int32_t milliseconds) { return !Handle.Wait(milliseconds); }

bool Event::Pulse() {
  Handle.Wake();
  return true;
}

bool Event::PulseAll() {
  Handle.WakeAll();
  return true;
}

void Event::Lock() { Guard.Enter(); }

void Event::Unlock() { Guard.Leave(); }

} // namespace Sorrel::System
