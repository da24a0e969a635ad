/*
 * Drives a connection and a short-lived window from a service's loop, until the service is stopped
 * or its pass limit is reached.
 */
#include "test/desktop/window_service.h"

#include "corvane/task.h"
#include "corvane/window.h"

#include "sorrel/platform/thread.h"
#include "sorrel/system/string.h"

using Corvane::Desktop::Task;
using Corvane::Desktop::Window;
using Sorrel::System::String;
using Sorrel::System::Thread;

namespace Corvane::Test {

WindowService::WindowService(Desktop::Connection* connection)
    : WindowService(connection, -1, 100) {}

WindowService::WindowService(Desktop::Connection* connection, int32_t passes, int32_t pause)
    : Service(-1), Connection(connection), Passes(passes), Pause(pause) {}

WindowService::~WindowService() {
  // Stop comes first, or Join would wait for a loop nobody has told to end.
  Stop();
  Join();
}

void WindowService::Run(int32_t) {
  const String name("CorvaneHelloWorld");
  int32_t count = 0;
  bool maximize = true;
  while (IsRunning()) {
    // Tested before the pause, so a limit of 0 ends without a single pass.
    if (Passes >= 0 && count >= Passes) {
      Finish();
      break;
    }
    Thread::Sleep(Pause);
    ++count;
    // Without a connection there is nothing to poll and no window to make
    // (a window needs its connection).
    if (Connection == nullptr)
      continue;
    Connection->Poll(0);
    // The count is raised already, so passes 100, 200 and so on only poll; maximize keeps its
    // value across them.
    if (count % 100 == 0)
      continue;
    Window window(Connection, name, name);
    if (maximize)
      window.Maximize(Task());
    else
      window.Minimize(Task());
    maximize = !maximize;
  }
}

} // namespace Corvane::Test
