/*
 * Runs a stored call on a new thread by handing a heap copy of the CallbackThread to the shared
 * runner, which frees it after the call.
 */
#include "sorrel/platform/callback_thread.h"

#include "sorrel/system/startup_order.h"

#include <memory>

namespace Sorrel::System {

namespace {

SORREL_STARTUP(STARTUP_CALLBACK_RUNNER) constinit CallbackRunner Runner;

} // namespace

CallbackRunner& CallbackRunner::Instance() { return Runner; }

void CallbackRunner::Execute(Thread* thread) {
  // Freed also when the call ends its thread by Exit or Terminate.
  const std::unique_ptr<CallbackThread> copy(static_cast<CallbackThread*>(thread->Data));
  copy->Callback.Call(copy.get());
}

void CallbackThread::Start() {
  if (Handle.Value() != 0)
    return;
  Runnable = &CallbackRunner::Instance();
  Data = new CallbackThread(*this);
  // After a successful launch the new thread owns the copy; only a failed launch leaves it to be
  // freed here.
  if (!Launch()) {
    delete static_cast<CallbackThread*>(Data);
    Data = nullptr;
  }
}

void CallbackThread::Create(const Body& callback, void* context) {
  CallbackThread thread(callback, context);
  thread.Start();
}

} // namespace Sorrel::System
