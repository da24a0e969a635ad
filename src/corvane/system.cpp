/*
 * Asks the runtime about itself: each query passes a fixed action name and the caller's task to
 * Ask and returns the task it gives back, so the queries differ only in that name. Construction
 * hands the base provider the table of event names before attaching, and destruction detaches.
 */
#include "corvane/system.h"

namespace Corvane::Desktop {

using Sorrel::System::String;

namespace {

const char* const Names[] = {
    "deskband-icon-clicked",
    "desktop-icon-clicked",
    "monitor-info-changed",
};
const EventTable SystemEvents(Names);

} // namespace

System::System(Desktop::Connection* connection)
    : DesktopProvider(connection, SystemEvents, String("system"), String(), String()) {
  Attach();
}

System::~System() { Detach(); }

Task System::GetCommandLineArguments(const Task& given) {
  return Ask("get-command-line-arguments", given);
}

Task System::GetVersion(const Task& given) { return Ask("get-version", given); }

Task System::GetProcessSnapshot(const Task& given) { return Ask("process-snapshot", given); }

Task System::GetAllWindows(const Task& given) { return Ask("get-all-windows", given); }

Task System::GetAllApplications(const Task& given) { return Ask("get-all-applications", given); }

Task System::GetConfig(const Task& given) { return Ask("get-config", given); }

} // namespace Corvane::Desktop
