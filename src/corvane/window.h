#pragma once

// Window: one window of an application of the runtime, as an event provider
// on a connection. Its requests are tasks (nothing is sent before the task
// runs), and every payload it sends names the window: "uuid" (the owning
// application's) and "name" (the window's).
//
//   Window window(&connection, String("app-uuid"), String("main"));
//   window.Register(&consumer, window.EventIndex(String("minimized")));
//   Task done = window.Restore().Then(window.Maximize()).Sync();
//
// Events are subscribed under the topic "window" (DesktopProvider). A
// Register of a key whose unsubscription is still unacknowledged is refused
// (the key still has its consumer), and that acknowledgement then frees the
// key: register again after OnUnregister. Destroying a window sends nothing
// to the runtime.
//
// It may be made and destroyed while the listen thread runs (see Events);
// requests and registrations may come from any thread.

#include "corvane/desktop_provider.h"

#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Desktop {

class Window final : public DesktopProvider {
public:
  // Joins the connection's filters as its last step, so no receive step
  // reaches it before it is whole; the connection must outlive it.
  Window(Desktop::Connection* connection, const Sorrel::System::String& uuid,
         const Sorrel::System::String& name);
  // Leaves the connection's filters first, once a receive step on another
  // thread has ended, so no step reaches a provider that is partly gone.
  ~Window() override;

  using Events::Send;
  // Sets "uuid" and "name" in the payload, then sends.
  int32_t Send(const Sorrel::System::String& action, Payload& payload,
               RequestRecorder* recorder) override;

  // The requests, each joined to `given` as EventsProvider::Request says;
  // the task that stands for it. Sent when that task runs, or when its last
  // handle goes unrun; the acknowledgement's payload is its result.
  Task Maximize(const Task& given = Task());
  Task Minimize(const Task& given = Task());
  Task Restore(const Task& given = Task());
  Task BringToFront(const Task& given = Task());
  Task GetNativeId(const Task& given = Task());
};

} // namespace Corvane::Desktop
