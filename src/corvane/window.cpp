/*
 * Builds the provider for one window out of a fixed event table and a handful of requests. The
 * constructor hands table, topic and identity to DesktopProvider, and each request only names its
 * action to Ask. Send is where the window's identity enters a payload.
 */
#include "corvane/window.h"

namespace Corvane::Desktop {

using Sorrel::System::String;

namespace {

const char* const Names[] = {
    "closed",
    "focused",
    "blurred",
    "shown",
    "hidden",
    "maximized",
    "minimized",
    "restored",
    "bounds-changed",
    "bounds-changing",
    "disabled-frame-bounds-changed",
    "disabled-frame-bounds-changing",
    "frame-disabled",
    "frame-enabled",
    "group-changed",
    "close-requested",
};
const EventTable WindowEvents(Names);

} // namespace

Window::Window(Desktop::Connection* connection, const String& uuid, const String& name)
    : DesktopProvider(connection, WindowEvents, String("window"), uuid, name) {
  Attach();
}

Window::~Window() { Detach(); }

// Writes into the caller's payload, so both keys are still there after the call.
int32_t Window::Send(const String& action, Payload& payload, RequestRecorder* recorder) {
  payload.Set("uuid", Value(Uuid)).Set("name", Value(Name));
  // The qualified name skips virtual dispatch; a plain Send would come back to this override
  // without end.
  return Events::Send(action, payload, recorder);
}

Task Window::Maximize(const Task& given) { return Ask("maximize-window", given); }

Task Window::Minimize(const Task& given) { return Ask("minimize-window", given); }

Task Window::Restore(const Task& given) { return Ask("restore-window", given); }

Task Window::BringToFront(const Task& given) { return Ask("bring-window-to-front", given); }

Task Window::GetNativeId(const Task& given) { return Ask("get-window-native-id", given); }

} // namespace Corvane::Desktop
