/*
 * Supplies the base provider with its topic and event names, and puts the uuid into each payload
 * passed to Send before the base sends it.
 */
#include "corvane/application.h"

namespace Corvane::Desktop {

using Sorrel::System::String;

namespace {

const char* const Names[] = {
    "closed", "crashed", "error", "not-responding", "out-of-memory", "responding", "started",
};
const EventTable ApplicationEvents(Names);

} // namespace

Application::Application(Desktop::Connection* connection, const String& uuid)
    : DesktopProvider(connection, ApplicationEvents, String("application"), uuid, String()) {
  Attach();
}

Application::~Application() { Detach(); }

int32_t Application::Send(const String& action, Payload& payload, RequestRecorder* recorder) {
  payload.Set("uuid", Value(Uuid));
  // Qualified, since a plain Send would dispatch to this override again without end.
  return Events::Send(action, payload, recorder);
}

} // namespace Corvane::Desktop
