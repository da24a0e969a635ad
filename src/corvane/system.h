#pragma once

// System: the runtime as a whole, as an event provider on a connection. It
// asks the runtime about itself and subscribes its system-wide events
// (topic "system", with an empty uuid and name).
//
//   System system(&connection);
//   Task version = system.GetVersion().Sync();
//   if (version.IsSuccess())
//     ... version.Result() ...   // the acknowledgement's payload, as sent
//
// Each query sends its action with an empty payload object when its task
// runs; the answer is the acknowledgement's payload text, read whole (a
// large answer split into fragments arrives joined). A query that cannot be
// sent completes at once with ACK_IGNORED and an empty result. It may be
// made and destroyed while the listen thread runs.

#include "corvane/desktop_provider.h"

namespace Corvane::Desktop {

class System final : public DesktopProvider {
public:
  // Joins the connection's filters as its last step, so no receive step
  // reaches it before it is whole; the connection must outlive it.
  explicit System(Desktop::Connection* connection);
  // Leaves the connection's filters first, once a receive step on another
  // thread has ended, so no step reaches a provider that is partly gone.
  ~System() override;

  // The queries, each joined to `given` as EventsProvider::Request says;
  // the task that stands for it.
  Task GetCommandLineArguments(const Task& given = Task());
  Task GetVersion(const Task& given = Task());
  Task GetProcessSnapshot(const Task& given = Task());
  Task GetAllWindows(const Task& given = Task());
  Task GetAllApplications(const Task& given = Task());
  Task GetConfig(const Task& given = Task());
};

} // namespace Corvane::Desktop
