#include "sorrel/platform/native/native_thread.h"

#include "sorrel/platform/native/native_clock.h"
#include "sorrel/platform/native/native_failure.h"
#include "sorrel/platform/native/native_sync.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace Sorrel::Platform::Native {

namespace {

// The shared record behind every handle of one thread.
struct ThreadRecord {
  NativeThreadEntry Entry = nullptr;
  void* Argument = nullptr;
  // One for the running thread and one for each open handle.
  std::atomic<int32_t> References{0};

  // Guards what follows, and is woken when the thread has started, when it
  // is asked to terminate and when it has finished.
  NativeMonitor Monitor;
  // The kernel's id, written by the thread itself as it starts.
  int32_t Id = 0;
  bool Done = false;
  // Set by NativeThreadTerminate; the thread ends at its next sleep.
  bool Terminating = false;
  uint32_t ExitCode = NativeStillActive;
  // The exit code for an end that is not a return: a termination or an exit.
  uint32_t EndCode = 0;
};

thread_local ThreadRecord* CurrentRecord = nullptr;

ThreadRecord* RecordOf(intptr_t handle) {
  return handle > 0 ? reinterpret_cast<ThreadRecord*>(handle) : nullptr;
}

intptr_t HandleOf(ThreadRecord* record) { return reinterpret_cast<intptr_t>(record); }

void Release(ThreadRecord* record) {
  if (record->References.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  record->Monitor.Destroy();
  delete record;
}

// Marks the thread finished when its body returns, and also when its stack is
// unwound by pthread_exit (an exit, or a termination taking effect), then
// lets go of the thread's own reference.
class Finisher {
public:
  explicit Finisher(ThreadRecord* record) : Record(record) {}
  ~Finisher() {
    {
      NativeMonitorLock hold(Record->Monitor);
      Record->Done = true;
      Record->ExitCode = Returned ? Code : Record->EndCode;
      Record->Monitor.WakeAll();
    }
    CurrentRecord = nullptr;
    Release(Record);
  }
  Finisher(const Finisher&) = delete;
  Finisher& operator=(const Finisher&) = delete;

  void Return(uint32_t code) {
    Code = code;
    Returned = true;
  }

private:
  ThreadRecord* Record;
  uint32_t Code = 0;
  bool Returned = false;
};

void* Run(void* argument) {
  auto* record = static_cast<ThreadRecord*>(argument);
  {
    NativeMonitorLock hold(record->Monitor);
    record->Id = NativeThreadCurrentId();
    record->Monitor.WakeAll();
  }
  CurrentRecord = record;
  Finisher finisher(record);
  finisher.Return(record->Entry(record->Argument));
  return nullptr;
}

// Starts a detached thread that runs the record; 0 or the platform's error.
int Launch(ThreadRecord* record) {
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0)
    return error;
  error = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (error == 0)
    error = pthread_create(&thread, &attributes, &Run, record);
  NativeCheck(pthread_attr_destroy(&attributes), "pthread_attr_destroy");
  return error;
}

} // namespace

intptr_t NativeThreadStart(NativeThreadEntry entry, void* argument, int32_t& id, int& error) {
  id = 0;
  auto* record = new (std::nothrow) ThreadRecord();
  if (!record) {
    error = ENOMEM;
    return 0;
  }
  record->Entry = entry;
  record->Argument = argument;
  // The new thread's and the returned handle's.
  record->References.store(2, std::memory_order_relaxed);
  error = record->Monitor.Create();
  if (error == 0)
    error = Launch(record);
  if (error != 0) {
    record->Monitor.Destroy();
    delete record;
    return 0;
  }
  // The id is the kernel's, which only the thread itself can read: wait for
  // it to start.
  NativeMonitorLock hold(record->Monitor);
  while (record->Id == 0)
    record->Monitor.Wait();
  id = record->Id;
  return HandleOf(record);
}

intptr_t NativeThreadDuplicateCurrent() {
  ThreadRecord* record = CurrentRecord;
  if (!record)
    return 0;
  record->References.fetch_add(1, std::memory_order_relaxed);
  return HandleOf(record);
}

bool NativeThreadIsCurrent(intptr_t handle) {
  return CurrentRecord && RecordOf(handle) == CurrentRecord;
}

void NativeThreadClose(intptr_t handle) {
  if (ThreadRecord* record = RecordOf(handle))
    Release(record);
}

bool NativeThreadWait(intptr_t handle, int32_t milliseconds) {
  ThreadRecord* record = RecordOf(handle);
  if (!record || record == CurrentRecord)
    return false;
  NativeMonitorLock hold(record->Monitor);
  return record->Monitor.WaitFor(milliseconds, [record] { return record->Done; });
}

uint32_t NativeThreadExitCode(intptr_t handle) {
  ThreadRecord* record = RecordOf(handle);
  if (!record)
    return 0;
  NativeMonitorLock hold(record->Monitor);
  return record->ExitCode;
}

bool NativeThreadTerminate(intptr_t handle, uint32_t code) {
  ThreadRecord* record = RecordOf(handle);
  if (!record)
    return false;
  NativeMonitorLock hold(record->Monitor);
  const bool requested = !record->Done && !record->Terminating;
  if (requested) {
    record->EndCode = code;
    record->Terminating = true;
    record->Monitor.WakeAll();
  }
  return requested;
}

void NativeThreadExitCurrent(uint32_t code) {
  if (ThreadRecord* record = CurrentRecord) {
    NativeMonitorLock hold(record->Monitor);
    record->EndCode = code;
  }
  pthread_exit(nullptr);
}


int32_t NativeThreadCurrentId() {
  thread_local const int32_t id = static_cast<int32_t>(syscall(SYS_gettid));
  return id;
}

namespace {

// Sleeps on the thread's record, so that a termination request wakes it.
// Answers whether the thread is to end.
bool SleepOn(ThreadRecord* record, int32_t milliseconds) {
  NativeMonitorLock hold(record->Monitor);
  return record->Monitor.WaitFor(milliseconds, [record] { return record->Terminating; });
}

// Sleeps for the whole time, going on after signals.
void SleepFor(timespec time) {
  while (nanosleep(&time, &time) != 0) {
    if (errno != EINTR)
      NativeAbort("nanosleep", errno);
  }
}

} // namespace

void NativeSleep(int32_t milliseconds) {
  if (ThreadRecord* record = CurrentRecord) {
    if (SleepOn(record, milliseconds))
      pthread_exit(nullptr);
    return;
  }
  if (milliseconds < 0) {
    for (;;)
      SleepFor({3600, 0});
  }
  SleepFor({milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000});
}

int NativeYield() { return sched_yield(); }

} // namespace Sorrel::Platform::Native
