/*
 * Turns event-table indexes into subscriptions and action names into tasks. Register and
 * Unregister build the same key from the stored identity, so the acknowledged unsubscription frees
 * the entries its subscription recorded.
 */
#include "corvane/desktop_provider.h"

namespace Corvane::Desktop {

using Sorrel::System::String;

DesktopProvider::DesktopProvider(Desktop::Connection* connection, const EventTable& table,
                                 const String& topic, const String& uuid, const String& name)
    : EventsProvider(connection), Topic(topic), Uuid(uuid), Name(name), Table(table) {}

int32_t DesktopProvider::EventCount() { return Table.Count; }

int32_t DesktopProvider::EventIndex(const String& name) { return Table.Index(name); }

const char* DesktopProvider::EventName(int32_t index) { return Table.Name(index); }

void DesktopProvider::Register(EventConsumer* consumer, int32_t index) {
  // Name gives null outside the table, so a bad index sends nothing.
  if (const char* type = Table.Name(index)) {
    Payload payload;
    Subscribe(Event(Topic, String(type), Uuid, Name), payload, consumer);
  }
}

void DesktopProvider::Unregister(EventConsumer* consumer, int32_t index) {
  if (const char* type = Table.Name(index)) {
    Payload payload;
    Unsubscribe(Event(Topic, String(type), Uuid, Name), payload, consumer);
  }
}

Task DesktopProvider::Ask(const char* action, const Task& given) {
  Task task;
  // When given holds a tuple, task becomes that same tuple with this action appended.
  Request(task, String(action), given);
  return task;
}

} // namespace Corvane::Desktop
