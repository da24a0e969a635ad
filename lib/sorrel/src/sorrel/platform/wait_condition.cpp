#include "sorrel/platform/wait_condition.h"

#include "sorrel/platform/native/native_sync.h"
#include "sorrel/system/console.h"

namespace Sorrel::System {

using Platform::Native::NativeMonitor;

// One call of WaitForEvents. It lives until its last reference goes: the
// waiter's own and one for each condition whose list holds it.
struct WaitRecord {
  WaitCondition* const* Conditions;
  int32_t Count;
  // Wait for any: -1 until a condition fires, then its position. Wait for
  // all: the number of conditions still awaited.
  int32_t Status;
  int32_t References;
  bool WaitAll;
  // Set while the waiter has neither finished nor given up.
  bool StillWaiting;
};

namespace {

// Guards every condition and record. Made on first use and never destroyed,
// so that conditions in static objects stay usable until the process ends.
// It lies in static storage rather than on the heap, so that the shared
// library leaves nothing behind when it is unloaded.
NativeMonitor& Monitor() {
  static constinit NativeMonitor monitor;
  [[maybe_unused]] static const bool made = [] {
    if (const int error = monitor.Create())
      SORREL_ERROR("WaitCondition::WaitCondition - Error %d, Could not create the wait lock\n",
                   error);
    return true;
  }();
  return monitor;
}

class MonitorLock : public Platform::Native::NativeMonitorLock {
public:
  MonitorLock() : NativeMonitorLock(Monitor()) {}
};

bool IsDone(const WaitRecord* record) {
  return record->WaitAll ? record->Status == 0 : record->Status != -1;
}

// Whether a condition's signal still counts for the record. A wait for any
// that has fired takes no second signal, even before its waiter woke.
bool IsWaiting(const WaitRecord* record) { return record->StillWaiting && !IsDone(record); }

void Drop(WaitRecord* record) {
  SORREL_ASSERT(record->References > 0);
  if (record->References > 0 && --record->References == 0)
    delete record;
}

int32_t PositionOf(const WaitRecord* record, const WaitCondition* condition) {
  for (int32_t i = 0; i < record->Count; ++i)
    if (record->Conditions[i] == condition)
      return i;
  return -1;
}

} // namespace

WaitCondition::~WaitCondition() {
  MonitorLock hold;
  for (int32_t i = 0; i < Waiters.Count(); ++i)
    Drop(Waiters.At(i));
  Waiters.Free();
}

bool WaitCondition::Signal() {
  Signalled = true;
  bool released = false;
  while (Waiters.Count() > 0) {
    WaitRecord* record = Waiters.At(0);
    Waiters.Remove(0, record);
    if (IsWaiting(record)) {
      if (!ManualReset)
        Signalled = false;
      if (record->WaitAll)
        --record->Status;
      else
        record->Status = PositionOf(record, this);
      released = true;
    }
    Drop(record);
    if (released && !ManualReset)
      break;
  }
  return released;
}

bool WaitCondition::Set() {
  bool released = false;
  {
    MonitorLock hold;
    released = Signal();
  }
  // Woken after the lock is left, so that a waiter does not wake only to
  // wait for the lock the signaller still holds. The monitor outlives every
  // condition, so this one may already be gone.
  if (released)
    Monitor().WakeAll();
  return true;
}

bool WaitCondition::Reset() {
  MonitorLock hold;
  Signalled = false;
  return true;
}

bool WaitCondition::Pulse() {
  bool released = false;
  {
    MonitorLock hold;
    released = Signal();
    Signalled = false;
  }
  if (released)
    Monitor().WakeAll();
  return true;
}

bool WaitCondition::Wait(int32_t milliseconds) {
  WaitCondition* self = this;
  return WaitForEvents(1, &self, false, milliseconds) == -1;
}

int32_t WaitForEvent(WaitCondition* condition, int32_t milliseconds) {
  if (!condition)
    return -1;
  return condition->Wait(milliseconds) ? -1 : 0;
}

int32_t WaitForEvents(int32_t count, WaitCondition* const* conditions, bool waitAll,
                      int32_t milliseconds) {
  SORREL_ASSERT(count > 0 && conditions != 0);
  if (count <= 0 || !conditions)
    return -1;
  for (int32_t i = 0; i < count; ++i) {
    SORREL_ASSERT(conditions[i] != 0);
    if (!conditions[i])
      return -1;
  }
  auto* record = new WaitRecord{conditions, count, waitAll ? count : -1, 1, waitAll, true};

  MonitorLock hold;
  for (int32_t i = 0; i < count && !IsDone(record); ++i) {
    WaitCondition& condition = *conditions[i];
    // Drop the registrations of waits that have ended.
    for (int32_t entry = 0; entry < condition.Waiters.Count();) {
      WaitRecord* other = condition.Waiters.At(entry);
      if (IsWaiting(other)) {
        ++entry;
      } else {
        condition.Waiters.Remove(entry, other);
        Drop(other);
      }
    }
    if (condition.Signalled) {
      if (!condition.ManualReset)
        condition.Signalled = false;
      if (waitAll)
        --record->Status;
      else
        record->Status = i;
    } else if (condition.Waiters.Append(record)) {
      ++record->References;
    }
  }
  const bool done = Monitor().WaitFor(milliseconds, [record] { return IsDone(record); });
  const int32_t result = done ? (waitAll ? 0 : record->Status) : -1;
  record->StillWaiting = false;
  Drop(record);
  return result;
}

} // namespace Sorrel::System
