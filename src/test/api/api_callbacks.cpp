/*
 * Turns the C interface's callbacks into printed lines. Counted text passes through Copied and
 * Terminated, plain C strings through OrEmpty, so a null pointer prints as an empty field. Both
 * observers share Observe and differ only in the name they print. The one piece of state is the
 * count map that Listener reaches through its event handle.
 */
#include "test/api/api_callbacks.h"

#include "corvane/connection.h"

#include "sorrel/system/console.h"
#include "sorrel/system/string.h"

using Corvane::Desktop::Connection;
using Sorrel::System::PrintOutput;
using Sorrel::System::String;

namespace Corvane::Test {

namespace {

// A copy of the counted bytes; empty for none.
String Copied(const char* data, int length) {
  // A null pointer or a negative length becomes length 0, so no bytes are read in either case.
  return String(data, data != nullptr && length > 0 ? length : 0);
}

// Printing a null pointer with %s is undefined, and a String may have no Data. The result points
// into the String, which must outlive its use.
const char* Terminated(const String& text) { return text.Data != nullptr ? text.Data : ""; }

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

void Observe(const char* who, const char* topic, int type, const char* uuid, const char* name,
             const char* payload, int length) {
  // Held in a named local so that the pointer from Terminated stays valid through the print.
  const String text = Copied(payload, length);
  PrintOutput("EventCallbacks::%s - topic: %s, type: %d, uuid: %s, name: %s, payload: %s\n", who,
              OrEmpty(topic), type, OrEmpty(uuid), OrEmpty(name), Terminated(text));
}

} // namespace

int ConnCallbacks::Status(corvane_conn*, int status) {
  // The name may be null for a status outside the known ones, hence OrEmpty below.
  const char* name = Connection::StatusName(status);
  PrintOutput("ConnCallbacks::Status - %s\n", OrEmpty(name));
  return 0;
}

int ConnCallbacks::Listener(corvane_conn*, int direction, const char* data, int length) {
  const String text = Copied(data, length);
  PrintOutput("ConnCallbacks::Listener - event: %d, msg: %s\n", direction, Terminated(text));
  return 0;
}

int BusCallbacks::Message(void*, const char* uuid, const char* topic, const char* data,
                          int length) {
  const String text = Copied(data, length);
  PrintOutput("BusCallbacks::Message - uuid: %s, topic: %s, msg: %s\n", OrEmpty(uuid),
              OrEmpty(topic), Terminated(text));
  return 0;
}

int EventCallbacks::Listener(corvane_event* event, const char* topic, int type, const char* uuid,
                             const char* name, int flag) {
  PrintOutput("EventCallbacks::Listener - topic: %s, type: %d, uuid: %s, name: %s, flag: %d\n",
              OrEmpty(topic), type, OrEmpty(uuid), OrEmpty(name), flag);
  auto* counts = static_cast<EventCounts*>(corvane_event_context(event));
  // A handle without a context is only printed, not counted. The flag plays no part in the count:
  // registering and then unregistering type 6 takes it from 0 to 1 to 2.
  if (counts != nullptr)
    counts->Lookup(type, 0).Reference().Value.Value() += 1;
  return 0;
}

void EventCallbacks::ObserverA(corvane_event*, const char* topic, int type, const char* uuid,
                               const char* name, const char* payload, int length) {
  Observe("ObserverA", topic, type, uuid, name, payload, length);
}

void EventCallbacks::ObserverB(corvane_event*, const char* topic, int type, const char* uuid,
                               const char* name, const char* payload, int length) {
  Observe("ObserverB", topic, type, uuid, name, payload, length);
}

} // namespace Corvane::Test
