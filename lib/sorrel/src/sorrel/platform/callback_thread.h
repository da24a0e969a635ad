#pragma once

#include "sorrel/messaging/callback.h"
#include "sorrel/platform/thread.h"
#include "sorrel/platform/wait_condition.h"

namespace Sorrel::System {

// A Thread that runs a stored call. The call gets a heap copy of the
// CallbackThread, which carries the Context for the called code; the copy is
// freed on the new thread when the call returns.
//
//   static void Serve(CallbackThread* thread) {
//     auto* server = static_cast<Server*>(thread->Context);
//     ...
//   }
//   CallbackThread thread(&Serve, server);
//   thread.Start();
//   ...
//   thread.Join();
class CallbackThread : public Thread {
public:
  using Body = Messaging::Callback<void, CallbackThread*>;

  CallbackThread(const Body& callback, void* context) : Callback(callback), Context(context) {}
  // Copies share the handle cell, the call and the context.
  CallbackThread(const CallbackThread&) = default;
  CallbackThread& operator=(const CallbackThread&) = default;

  // Starts the thread when none was ever started: a CallbackThread runs at
  // most once (unlike Thread::Start, which starts again after a Join). Assign
  // a freshly constructed CallbackThread to run the call again.
  void Start();

  // Starts a thread that nobody can join; it runs on by itself.
  static void Create(const Body& callback, void* context);

  Body Callback;
  void* Context;
};

// The one process-wide Runnable that runs every CallbackThread: it calls the
// stored call with the heap copy that travels as the start record's Data,
// then frees the copy. Constant-initialised, so it exists before any static
// constructor can start a thread, and destroyed in its place among the static
// objects (sorrel/system/startup_order.h).
class CallbackRunner : public Runnable {
public:
  constexpr CallbackRunner() = default;

  void Execute(Thread* thread) override;

  static CallbackRunner& Instance();

  // The runner's two conditions: manual-reset, not signalled, made with the
  // runner and freed with it. The runner itself never sets them or waits on
  // them.
  WaitCondition First{true, false};
  WaitCondition Second{true, false};
};

} // namespace Sorrel::System
