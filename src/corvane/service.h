#pragma once

// Service: the base of the adapter's background services (the survey client
// and server among them).
//
// A service is initialised, then either started, so that a thread of its
// own calls Run over and over while the service runs, or polled, so that
// one Run runs on the caller's thread; it is stopped, joined, terminated and
// destroyed.
//
//   SurveyServer server;
//   server.Init();
//   server.Start();     // one survey on the service thread
//   server.Join();
//   server.Term();
//
// The base enforces no order: Start on a service that was not initialised
// starts it all the same, and a service whose thread has ended starts again.
// A poll and the service thread are not kept apart: a caller polls a
// service that it has not started.
//
// Running is the stop signal. The service thread clears it when its loop
// ends; a service that runs once clears it at the end of its Run, and a Run
// that loops on its own ends when neither IsRunning nor IsPolling holds.
//
// Options are set and read by name; the base knows none.
//
// Thread safety: Stop and the queries may be called from any thread, Start
// and Join from any thread but the service's own; Init, Term and the options
// by the owner.

#include "sorrel/platform/callback_thread.h"
#include "sorrel/platform/critical.h"
#include "sorrel/system/string.h"

#include <atomic>
#include <cstdint>

namespace Corvane {

class Service {
public:
  // Neither running nor polling; Timeout is the argument of every Run on
  // the service thread.
  explicit Service(int32_t timeout);
  // Stops the service and waits for its thread. A subclass whose Run uses
  // the subclass's own members stops and joins in its own destructor, before
  // those members go.
  virtual ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Prepares the service (a subclass opens its sockets); true.
  virtual bool Init();
  // Ends what Init prepared; true.
  virtual bool Term();
  // Sets the option of the name from size bytes at value. Scope is read by
  // no service; a flag of 0 allows a value in binary form. False: the base
  // has no options.
  virtual bool SetOption(int32_t scope, int32_t flag, const Sorrel::System::String& name,
                         const void* value, int32_t size);
  // Reads the option of the name into the buffer at value, whose size is at
  // *size; the service may lower *size to the bytes it wrote. False: the
  // base has no options.
  virtual bool GetOption(int32_t scope, int32_t flag, const Sorrel::System::String& name,
                         void* value, int32_t* size);
  // The service's error code; 0.
  virtual int32_t Error();
  // One step of the service's work, waiting up to the milliseconds (-1
  // without limit); nothing.
  virtual void Run(int32_t milliseconds);

  // Sets Running and starts the service thread, unless the service runs
  // already. A thread that has ended is joined first. When no thread can
  // be started the service stays stopped.
  void Start();
  // Clears Running: the loop ends after the current Run.
  void Stop();
  // Waits without limit for the service thread; at once when none was
  // started or it was joined already.
  void Join();
  // One Run with the milliseconds on the calling thread, unless a poll of
  // this service runs already: then it returns at once.
  void Poll(int32_t milliseconds);

  bool IsRunning() const { return Running.load(); }
  bool IsPolling() const { return Polling.load() != 0; }

  // The argument of every Run on the service thread; read at each Run.
  std::atomic<int32_t> Timeout;

protected:
  // Clears Running; for a Run that ends the service's work by itself.
  void Finish() { Running = false; }

private:
  static void Loop(Sorrel::System::CallbackThread* thread);

  std::atomic<bool> Running{false};
  std::atomic<int32_t> Polling{0};
  // Guards Thread, which Start replaces: a CallbackThread runs at most once.
  Sorrel::System::Critical ThreadLock;
  Sorrel::System::CallbackThread Thread;
};

} // namespace Corvane
