#pragma once

// DesktopProvider: an event provider whose events the runtime delivers as
// "process-desktop-event" messages, subscribed one key at a time: windows,
// applications and the system. It knows its table of event names and the
// identity its keys carry (topic, uuid, name), and turns a table index into
// that key's subscription.
//
//   Register(&consumer, 6)   // subscribes {window,minimized,<uuid>,<name>}
//
// An index outside the table does nothing; so does a Register whose key has
// a consumer already (one per key until its unsubscription is
// acknowledged). The provider's own Send adds its identity to what it sends.
// It joins the connection's filters only when the class derived from it
// attaches (see Events).

#include "corvane/event_table.h"
#include "corvane/events.h"

#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Desktop {

class DesktopProvider : public EventsProvider {
public:
  // The table is not copied; the texts are. Remembers the connection;
  // joins nothing.
  DesktopProvider(Desktop::Connection* connection, const EventTable& table,
                  const Sorrel::System::String& topic, const Sorrel::System::String& uuid,
                  const Sorrel::System::String& name);

  int32_t EventCount() override;
  int32_t EventIndex(const Sorrel::System::String& name) override;
  const char* EventName(int32_t index) override;
  // Subscribe or Unsubscribe the key of the index's event.
  void Register(EventConsumer* consumer, int32_t index) override;
  void Unregister(EventConsumer* consumer, int32_t index) override;

  // "window", "application" or "system".
  const Sorrel::System::String Topic;
  // The application's uuid (empty for the system), and the window's name
  // (empty but for a window).
  const Sorrel::System::String Uuid;
  const Sorrel::System::String Name;

protected:
  // The task of the action with an empty payload, joined to `given` as
  // Request says; nothing is sent here.
  Task Ask(const char* action, const Task& given);

private:
  const EventTable& Table;
};

} // namespace Corvane::Desktop
