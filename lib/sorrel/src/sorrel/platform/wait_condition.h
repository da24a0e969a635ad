#pragma once

#include "sorrel/platform/wait_list.h"

#include <cstdint>

namespace Sorrel::System {

// An event that remembers being signalled. A manual-reset condition stays
// signalled until Reset; an auto-reset one is cleared again by the one waiter
// it releases. Waits take milliseconds: 0 only tests, -1 waits without limit.
//
// All conditions share one process-wide lock, under which every waiter tests
// its conditions and goes to sleep in one step, so no Set is ever missed. It
// is made on the first use of any condition and never destroyed; when the
// platform refuses it, an error line says so, and any use of a condition then
// stops the program. Making a condition touches no lock, so a static one can
// be constant-initialised and is ready before any constructor runs.
class WaitCondition {
public:
  constexpr WaitCondition(bool manualReset, bool initiallySignalled)
      : ManualReset(manualReset), Signalled(initiallySignalled) {}
  // Nobody may wait on the condition any more.
  ~WaitCondition();
  WaitCondition(const WaitCondition&) = delete;
  WaitCondition& operator=(const WaitCondition&) = delete;

  // Signals the condition and releases the waits that wait for it: every one
  // for a manual-reset condition, the longest-registered one for an
  // auto-reset condition (which the signal is then used up by); true.
  bool Set();
  // Clears the signal; true.
  bool Reset();
  // Set, then Reset: releases the waits of this moment and leaves the
  // condition clear; true.
  bool Pulse();
  // False when the condition was signalled within the time (an auto-reset
  // condition is then clear again), true on time-out.
  bool Wait(int32_t milliseconds);

private:
  friend int32_t WaitForEvents(int32_t count, WaitCondition* const* conditions, bool waitAll,
                               int32_t milliseconds);

  // Set, for a caller that holds the shared lock, without waking anyone:
  // answers whether a wait was released, which the caller then wakes once
  // it has left the lock.
  bool Signal();

  bool ManualReset;
  bool Signalled;
  // The waits registered with this condition, oldest first. Each entry holds
  // a reference to its record; entries whose wait has ended are dropped by the
  // next Set or registration.
  WaitList Waiters;
};

// 0 when the condition fired within the time, -1 on time-out or for a null
// condition.
int32_t WaitForEvent(WaitCondition* condition, int32_t milliseconds);

// Waits for any or for all of the conditions. For any: the position of a
// condition that fired (the first one found signalled, else the first one set
// while waiting); for all: 0 when every one fired. -1 on time-out, and for an
// empty or null array or a null entry. Auto-reset conditions that fire for
// the wait are used up, also those of a wait for all that times out later.
int32_t WaitForEvents(int32_t count, WaitCondition* const* conditions, bool waitAll,
                      int32_t milliseconds);

} // namespace Sorrel::System
