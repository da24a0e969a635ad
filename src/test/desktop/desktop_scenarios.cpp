/*
 * Runs three scenarios against a runtime, each on a connection of its own. All of them declare the
 * listener first, then the connection, then what works on it. Locals are destroyed in reverse, so
 * nothing outlives what it points to; a new local has to keep that order. The forms without
 * arguments only supply the default host, port and pacing.
 */
#include "test/desktop/desktop_scenarios.h"

#include "test/desktop/desktop_listener.h"
#include "test/desktop/notification_events.h"
#include "test/desktop/window_service.h"
#include "test/printed.h"

#include "corvane/application.h"
#include "corvane/connection.h"
#include "corvane/notification.h"
#include "corvane/system.h"
#include "corvane/task.h"

#include "sorrel/platform/thread.h"
#include "sorrel/system/console.h"
#include "sorrel/system/string.h"

using Corvane::Desktop::Application;
using Corvane::Desktop::Connection;
using Corvane::Desktop::Notification;
using Corvane::Desktop::System;
using Corvane::Desktop::Task;
using Sorrel::System::PrintOutput;
using Sorrel::System::String;
using Sorrel::System::Thread;

namespace Corvane::Test {

namespace {

constexpr const char* DEFAULT_HOST = "127.0.0.1";
constexpr int32_t DEFAULT_PORT = 9696;

// The demo page a notification shows.
constexpr const char* NOTIFICATION_PAGE = "http://localhost:5000/notification.html";

// The connection of the scenarios.
String Name() { return String("corvane-desktop"); }
String Authorization() { return String("file-token"); }

// Runs the query and prints its answer under the header.
void Ask(const char* header, Task query) {
  // Sync finishes the query before its result is read, so answers are printed in the order of the
  // calls.
  const Task done = query.Sync();
  const String result = done.Result();
  PrintOutput("%s:\n%.*s\n", header, SCENARIO_TEXT(result));
}

} // namespace

// The -1 means no limit on passes, so this form does not return.
void ConnectTest() { ConnectTest(DEFAULT_HOST, DEFAULT_PORT, -1, 100); }

void ConnectTest(const char* host, int32_t port, int32_t passes, int32_t pause) {
  DesktopListener listener;
  Connection connection(Name(), String(host), port);
  connection.Connect(&listener, Authorization());
  WindowService service(&connection, passes, pause);
  service.Start();
  // The service uses the connection from its own thread, so that thread must end before the locals
  // above are destroyed.
  service.Join();
}

void NotificationTest() { NotificationTest(DEFAULT_HOST, DEFAULT_PORT, 10, 5000); }

void NotificationTest(const char* host, int32_t port, int32_t passes, int32_t pause) {
  DesktopListener listener;
  Connection connection(Name(), String(host), port);
  connection.Connect(&listener, Authorization());
  NotificationObserver observer;
  NotificationConsumer consumer;
  // The observer is added before any registration below, so it is in place when the first event
  // arrives. Both objects are declared ahead of the notification and therefore outlive it.
  consumer.AddObserver(&observer);
  Notification notification(&connection, String(NOTIFICATION_PAGE),
                            String("Can i haz notification?"), 30000);
  // Events are registered by index, which EventIndex looks up from the name.
  notification.Register(&consumer, notification.EventIndex(String("error")));
  notification.Register(&consumer, notification.EventIndex(String("message")));
  notification.Register(&consumer, notification.EventIndex(String("close")));
  Application application(&connection, String("grid"));
  for (int32_t pass = 0; passes < 0 || pass < passes; ++pass) {
    connection.Poll(0);
    // The pause falls between the poll and the send, so the first message leaves only after one
    // full pause. Ten passes of 5000 ms take about 50 seconds.
    Thread::Sleep(pause);
    notification.SendMessage(String("Hello World"), Task());
  }
}

void SystemTest() { SystemTest(DEFAULT_HOST, DEFAULT_PORT); }

void SystemTest(const char* host, int32_t port) {
  DesktopListener listener;
  Connection connection(Name(), String(host), port);
  connection.Connect(&listener, Authorization());
  {
    // The inner block ends the provider's life before the last line is printed, while the
    // connection and its listener last until the function returns.
    System system(&connection);
    Ask("GetVersion", system.GetVersion(Task()));
    Ask("GetAllWindows", system.GetAllWindows(Task()));
    Ask("GetAllApplications", system.GetAllApplications(Task()));
    Ask("GetCommandLineArguments", system.GetCommandLineArguments(Task()));
    Ask("GetConfig", system.GetConfig(Task()));
    Ask("GetProcessList", system.GetProcessSnapshot(Task()));
    connection.Poll(0);
  }
  PrintOutput("disconnected\n");
}

} // namespace Corvane::Test
