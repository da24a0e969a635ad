#pragma once

// Notification: one desktop notification shown through the runtime's
// notification centre, as an event provider on a connection.
//
//   Notification note(&connection, String("https://host/note.html"),
//                     String("Saved"), 30000);      // asks the runtime to show it
//   note.Register(&consumer, note.EventIndex(String("click")));
//   note.Close(String("done")).Async();
//
// Every request, the creation included, goes out as
//   {"action":"send-action-to-notifications-center",
//    "payload":{"action":<inner action>,"payload":<inner payload>}}
// and each inner payload carries "notificationId": the id this notification
// took when it was made (process-wide, from 1, one per notification, taken
// atomically). The creation is sent at once by the constructor (while the
// connection is CONNECT it waits there); Close, SendMessage and
// SendToApplication are tasks, sent when they run.
//
// Events are registered locally: Register and Unregister send nothing, keep
// one consumer per event (a second Register keeps the first consumer and
// tells it OnRegister again) and tell the recorded consumer at once. A
// "process-notification-event" whose inner payload names this
// notification's id reaches the observers of the consumer registered for
// its "type"; events for other notifications pass on to the next filter.
//
// A url or message that cannot stand in its JSON string (Value::IsEscaped)
// is never sent: the creation records nothing, the requests complete with
// ACK_IGNORED.
// Destroying a notification sends nothing, so it stays on screen unless it
// was closed. It may be made and destroyed while the listen thread runs
// (see Events).

#include "corvane/ack.h"
#include "corvane/events.h"

#include "sorrel/structure/map.h"
#include "sorrel/system/string.h"

#include <atomic>
#include <cstdint>

namespace Corvane::Desktop {

class Notification final : public EventsProvider {
public:
  // Takes the next id, joins the connection's filters once it is whole and
  // then sends the creation, so that the answer finds it: "url", "message",
  // the id and "timeout" (milliseconds as a JSON string, "never" for a
  // negative value). The connection must outlive it.
  Notification(Desktop::Connection* connection, const Sorrel::System::String& url,
               const Sorrel::System::String& message, int32_t timeout);
  // Leaves the filters first, once a receive step on another thread has
  // ended, so no step reaches a notification that is partly gone.
  ~Notification() override;

  // Handles acknowledgements as Events does, then this notification's
  // "process-notification-event" messages (see the top). 0 when the message
  // was taken: an observer heard it, or it was malformed (an error line:
  // no "payload" object, or none inside it); 1 to pass it on.
  int32_t OnMessage(Message& message) override;

  using Events::Send;
  // Sets "notificationId" in the payload and sends it wrapped (see the
  // top). 0 when nothing was sent, also when the payload cannot be written.
  int32_t Send(const Sorrel::System::String& action, Payload& payload,
               RequestRecorder* recorder) override;

  // 6 events: "click", "close", "dismiss", "error", "message", "show".
  int32_t EventCount() override;
  int32_t EventIndex(const Sorrel::System::String& name) override;
  const char* EventName(int32_t index) override;
  // Local registration (see the top); an index outside the table does
  // nothing, and the consumer argument of Unregister is not used.
  void Register(EventConsumer* consumer, int32_t index) override;
  void Unregister(EventConsumer* consumer, int32_t index) override;

  // The creation was acknowledged (successfully or not): the state becomes 2.
  void OnAck(Ack& ack, const Sorrel::System::Sequence& payload) override;

  // The requests, each with "message" set to the text and joined to
  // `given` as EventsProvider::Request says; the task that stands for it.
  Task Close(const Sorrel::System::String& message, const Task& given = Task());
  Task SendMessage(const Sorrel::System::String& message, const Task& given = Task());
  Task SendToApplication(const Sorrel::System::String& message, const Task& given = Task());

  // 1 once made, 2 once the runtime has answered the creation.
  int32_t State() const { return Phase.load(); }

  const Sorrel::System::String Url;
  const Sorrel::System::String Text;
  const int32_t Timeout;
  // This notification's "notificationId".
  const int32_t Id;

private:
  Task Ask(const char* action, const Sorrel::System::String& message, const Task& given);

  std::atomic<int32_t> Phase{1};
  // Calls OnAck when the creation is answered.
  AckCallback Creation;
  // The creation's message id; 0 when it was not sent.
  int32_t CreationId = 0;
  // The consumer of each event key; under the provider's lock.
  Sorrel::Structure::Map<Sorrel::System::String, EventConsumer*> Registered{
      Sorrel::System::COMPARE_EXACT};
};

} // namespace Corvane::Desktop
