#pragma once

#include "sorrel/platform/critical.h"
#include "sorrel/platform/native/native_sync.h"

#include <cstdint>

namespace Sorrel::System {

// The wake-up of the platform layer. An Event remembers nothing: a pulse
// releases only threads that wait at that moment and is lost when nobody
// waits, so a waiter tests its own condition again after every wait.
//
// Times are milliseconds; -1 waits without limit. Any thread may wait and
// pulse; the Event may be destroyed once nobody waits.
class Event {
public:
  // A creation failure writes an error line with the platform's error
  // number; such an Event answers every Wait with a time-out at once.
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // False when a pulse woke the caller, true when the time ran out (at once
  // for 0).
  bool Wait(int32_t milliseconds);
  // Wakes the longest-waiting current waiter, if any; true.
  bool Pulse();
  // Wakes every current waiter; true.
  bool PulseAll();

  // Enter and leave the Event's own recursive lock, for state that goes with
  // the Event. Waiting does not take it.
  void Lock();
  void Unlock();

private:
  Platform::Native::NativePulseEvent Handle;
  Critical Guard;
};

} // namespace Sorrel::System
