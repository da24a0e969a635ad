#pragma once

// WindowService: a service that keeps a connection alive and works a
// window. Each pass of its Run pauses (100 ms), runs one receive step on the
// connection, and, except in every hundredth pass, makes the window
// "CorvaneHelloWorld" of the application "CorvaneHelloWorld", asks it to
// maximize or, every other time, to minimize (the request is sent as its
// task is dropped), and destroys the window again. Started, it runs until
// stopped, or until its passes are done.
//
//   WindowService service(&connection);
//   service.Start();
//   ...
//   service.Stop();
//   service.Join();
//
// Acknowledgements arrive after their window is gone; they complete
// nothing. The service polls the connection from its own thread: nothing
// else should run the connection's receive steps meanwhile.

#include "corvane/connection.h"
#include "corvane/service.h"

#include <cstdint>

namespace Corvane::Test {

class WindowService : public Service {
public:
  // Passes of 100 ms until stopped.
  explicit WindowService(Desktop::Connection* connection);
  // At most `passes` passes (no limit when negative), each pausing
  // `pause` milliseconds; the service stops by itself after the last.
  WindowService(Desktop::Connection* connection, int32_t passes, int32_t pause);
  // Stops the service and waits for its thread.
  ~WindowService() override;

  // The passes; `milliseconds` is not used.
  void Run(int32_t milliseconds) override;

private:
  // Not owned; may be null, and then the passes only pause.
  Desktop::Connection* const Connection;
  const int32_t Passes;
  const int32_t Pause;
};

} // namespace Corvane::Test
