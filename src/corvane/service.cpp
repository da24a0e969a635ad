#include "corvane/service.h"

namespace Corvane {

using Sorrel::System::CallbackThread;
using Sorrel::System::CriticalLock;
using Sorrel::System::String;

Service::Service(int32_t timeout) : Timeout(timeout), Thread(&Loop, this) {}

Service::~Service() {
  Stop();
  Join();
}

bool Service::Init() { return true; }

bool Service::Term() { return true; }

bool Service::SetOption(int32_t, int32_t, const String&, const void*, int32_t) { return false; }

bool Service::GetOption(int32_t, int32_t, const String&, void*, int32_t*) { return false; }

int32_t Service::Error() { return 0; }

void Service::Run(int32_t) {}

void Service::Start() {
  CriticalLock lock(&ThreadLock);
  if (Running.load())
    return;
  // With Running clear the last thread ends after its current Run; it must
  // be gone before Running is set again, or it would run on beside the new
  // one.
  Thread.Join();
  Running = true;
  Thread = CallbackThread(&Loop, this);
  Thread.Start();
  // A thread that could not be started (its error line is written) leaves
  // the service stopped, so that Join returns and Start may try again.
  if (Thread.Handle.Value() == 0)
    Running = false;
}

void Service::Stop() { Running = false; }

void Service::Join() {
  CallbackThread current(&Loop, this);
  {
    CriticalLock lock(&ThreadLock);
    current = Thread;
  }
  // Copies share the thread's handle, so the wait needs no lock and leaves
  // Start free to go on once the thread has ended.
  current.Join();
}

void Service::Poll(int32_t milliseconds) {
  int32_t idle = 0;
  if (!Polling.compare_exchange_strong(idle, 1))
    return;
  Run(milliseconds);
  Polling = 0;
}

void Service::Loop(CallbackThread* thread) {
  auto* self = static_cast<Service*>(thread->Context);
  while (self->Running.load())
    self->Run(self->Timeout.load());
}

} // namespace Corvane
