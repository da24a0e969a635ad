#include "sorrel/platform/thread.h"

#include "sorrel/platform/atomic.h"
#include "sorrel/platform/native/native_thread.h"
#include "sorrel/system/console.h"

#include <memory>

namespace Sorrel::System {

using namespace Platform::Native;

namespace {

// Called on the thread itself: closes the handle left in the cell when it is
// this thread's own and this party is the one to take it out. A thread asked
// to terminate runs on until its next sleep, and meanwhile its Thread may
// have been started again: the cell then holds the new thread's handle, which
// is not this thread's to close. Answers whether it closed the handle.
bool CloseOwnHandle(intptr_t& cell) {
  const intptr_t handle = Atomic::Load(&cell);
  if (!NativeThreadIsCurrent(handle) || Atomic::CompareExchange(&cell, handle, -1) != handle)
    return false;
  NativeThreadClose(handle);
  return true;
}

} // namespace

void Runnable::Run(Thread*) {}

void Runnable::Execute(Thread*) {}

void Thread::Start() { Launch(); }

bool Thread::Launch() {
  intptr_t& cell = Handle.Cell();
  if (Atomic::Load(&cell) > 0)
    return false;
  Id = 0;
  Atomic::Exchange(&cell, 0);
  // The start record; the new thread frees it.
  auto* record = new Thread(*this);
  int32_t id = 0;
  int error = 0;
  // Starts the thread running Entry(record) at once.
  const intptr_t handle = NativeThreadStart(&Entry, record, id, error);
  if (handle == 0) {
    SORREL_ERROR("Thread::Start - Could not create thread.\n");
    delete record;
    return false;
  }
  // The new thread may have stored a handle of its own first.
  if (Atomic::CompareExchange(&cell, 0, handle) != 0)
    NativeThreadClose(handle);
  Id = id;
  return true;
}

uint32_t Thread::Entry(void* argument) {
  // Freed however the thread ends: by returning, by Exit or by Terminate.
  const std::unique_ptr<Thread> record(static_cast<Thread*>(argument));
  intptr_t& cell = record->Handle.Cell();
  if (Atomic::Load(&cell) == 0) {
    // The starting thread has not stored the handle yet: store one of our own.
    const intptr_t duplicate = NativeThreadDuplicateCurrent();
    if (Atomic::CompareExchange(&cell, 0, duplicate) != 0)
      NativeThreadClose(duplicate);
  }
  record->Id = CurrentId();
  struct Closer {
    intptr_t& Cell;
    ~Closer() { CloseOwnHandle(Cell); }
  } closer{cell};
  if (record->Runnable)
    record->Runnable->Execute(record.get());
  return 0;
}

void Thread::Join() {
  if (Handle.Value() <= 0)
    return;
  intptr_t& cell = Handle.Cell();
  const intptr_t handle = Atomic::Load(&cell);
  if (handle <= 0 || Atomic::CompareExchange(&cell, handle, -1) != handle)
    return;
  // Waits for the thread without limit; only a thread joining itself gets an
  // answer at once, and it closes its own handle all the same.
  static_cast<void>(NativeThreadWait(handle, -1));
  NativeThreadClose(handle);
}

void Thread::Terminate() {
  intptr_t& cell = Handle.Cell();
  const intptr_t handle = Atomic::Load(&cell);
  if (Atomic::CompareExchange(&cell, handle, -1) != handle || handle <= 0)
    return;
  // Ends the thread with the exit code it has now (it still runs, so that is
  // the code of a running thread).
  // A thread that has finished meanwhile needs no request; its handle is
  // closed either way.
  static_cast<void>(NativeThreadTerminate(handle, NativeThreadExitCode(handle)));
  NativeThreadClose(handle);
}

void Thread::Exit() {
  if (CurrentId() != Id || Handle.Value() <= 0)
    return;
  if (CloseOwnHandle(Handle.Cell()))
    NativeThreadExitCurrent(0);
}

Thread Thread::Create(System::Runnable* runnable, void* data) {
  Thread thread(runnable, data);
  thread.Start();
  return thread;
}

void Thread::Sleep(int32_t milliseconds) { NativeSleep(milliseconds); }

int Thread::Yield() { return NativeYield(); }

int32_t Thread::CurrentId() { return NativeThreadCurrentId(); }

void ThreadJoin(Thread* thread) { thread->Join(); }

void ThreadExit(Thread* thread) { thread->Exit(); }

} // namespace Sorrel::System
