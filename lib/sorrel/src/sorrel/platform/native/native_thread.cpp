#include "sorrel/platform/native/native_thread.h"

#include "sorrel/platform/native/native_clock.h"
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

  // Guards what follows.
  pthread_mutex_t Guard{};
  // Signalled when the thread has started, when it is asked to terminate and
  // when it has finished.
  pthread_cond_t Changed{};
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
  pthread_cond_destroy(&record->Changed);
  pthread_mutex_destroy(&record->Guard);
  delete record;
}

// Marks the thread finished when its body returns, and also when its stack is
// unwound by pthread_exit (an exit, or a termination taking effect), then
// lets go of the thread's own reference.
class Finisher {
public:
  explicit Finisher(ThreadRecord* record) : Record(record) {}
  ~Finisher() {
    pthread_mutex_lock(&Record->Guard);
    Record->Done = true;
    Record->ExitCode = Returned ? Code : Record->EndCode;
    pthread_cond_broadcast(&Record->Changed);
    pthread_mutex_unlock(&Record->Guard);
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
  pthread_mutex_lock(&record->Guard);
  record->Id = NativeThreadCurrentId();
  pthread_cond_broadcast(&record->Changed);
  pthread_mutex_unlock(&record->Guard);
  CurrentRecord = record;
  Finisher finisher(record);
  finisher.Return(record->Entry(record->Argument));
  return nullptr;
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
  error = pthread_mutex_init(&record->Guard, nullptr);
  if (error != 0) {
    delete record;
    return 0;
  }
  error = NativeConditionCreate(record->Changed);
  if (error != 0) {
    pthread_mutex_destroy(&record->Guard);
    delete record;
    return 0;
  }
  pthread_attr_t attributes;
  error = pthread_attr_init(&attributes);
  if (error == 0) {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, &Run, record);
    pthread_attr_destroy(&attributes);
  }
  if (error != 0) {
    pthread_cond_destroy(&record->Changed);
    pthread_mutex_destroy(&record->Guard);
    delete record;
    return 0;
  }
  // The id is the kernel's, which only the thread itself can read: wait for
  // it to start.
  pthread_mutex_lock(&record->Guard);
  while (record->Id == 0)
    NativeConditionWait(record->Changed, record->Guard, NativeForever);
  id = record->Id;
  pthread_mutex_unlock(&record->Guard);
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
  const int64_t deadline = NativeDeadline(milliseconds);
  pthread_mutex_lock(&record->Guard);
  bool inTime = milliseconds != 0;
  while (!record->Done && inTime)
    inTime = NativeConditionWait(record->Changed, record->Guard, deadline);
  const bool done = record->Done;
  pthread_mutex_unlock(&record->Guard);
  return done;
}

uint32_t NativeThreadExitCode(intptr_t handle) {
  ThreadRecord* record = RecordOf(handle);
  if (!record)
    return 0;
  pthread_mutex_lock(&record->Guard);
  const uint32_t code = record->ExitCode;
  pthread_mutex_unlock(&record->Guard);
  return code;
}

bool NativeThreadTerminate(intptr_t handle, uint32_t code) {
  ThreadRecord* record = RecordOf(handle);
  if (!record)
    return false;
  pthread_mutex_lock(&record->Guard);
  const bool requested = !record->Done && !record->Terminating;
  if (requested) {
    record->EndCode = code;
    record->Terminating = true;
    pthread_cond_broadcast(&record->Changed);
  }
  pthread_mutex_unlock(&record->Guard);
  return requested;
}

void NativeThreadExitCurrent(uint32_t code) {
  if (ThreadRecord* record = CurrentRecord) {
    pthread_mutex_lock(&record->Guard);
    record->EndCode = code;
    pthread_mutex_unlock(&record->Guard);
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
  const int64_t deadline = NativeDeadline(milliseconds);
  pthread_mutex_lock(&record->Guard);
  bool inTime = true;
  while (!record->Terminating && inTime)
    inTime = NativeConditionWait(record->Changed, record->Guard, deadline);
  const bool terminating = record->Terminating;
  pthread_mutex_unlock(&record->Guard);
  return terminating;
}

} // namespace

void NativeSleep(int32_t milliseconds) {
  if (ThreadRecord* record = CurrentRecord) {
    if (SleepOn(record, milliseconds))
      pthread_exit(nullptr);
    return;
  }
  if (milliseconds < 0) {
    for (;;) {
      timespec hour{3600, 0};
      nanosleep(&hour, nullptr);
    }
  }
  timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

int NativeYield() { return sched_yield(); }

} // namespace Sorrel::Platform::Native
