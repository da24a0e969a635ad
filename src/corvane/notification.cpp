/*
 * Asks for a desktop notification over a connection and passes the events that come back for it to
 * registered observers. Construction takes a fresh id, attaches and sends the creation request;
 * Send tags an action's payload with that id and wraps it in an outer object. Incoming messages
 * are filtered by action, id and event type. Registered maps event keys to consumers and is used
 * under Lock, which is released before a consumer or observer is called.
 */
#include "corvane/notification.h"

#include "corvane/event_table.h"
#include "corvane/json.h"

#include "sorrel/platform/critical.h"
#include "sorrel/system/console.h"

namespace Corvane::Desktop {

using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::System::CriticalLock;
using Sorrel::System::Sequence;
using Sorrel::System::String;

namespace {

const char* const Names[] = {"click", "close", "dismiss", "error", "message", "show"};
const EventTable Table(Names);

// The last id taken; the first notification takes 1.
std::atomic<int32_t> LastId{0};

// Register, Unregister and OnMessage must build the event the same way, since its Key is what
// finds the consumer. The notification's id is no part of it.
Event EventOf(const String& type) {
  return Event(String("notification"), type, String(), String());
}

// The "%.*s" format needs a pointer that is not null, even for a size of 0.
const char* Chars(const Sequence& text) { return text.Data ? text.Data : ""; }

} // namespace

Notification::Notification(Desktop::Connection* connection, const String& url,
                           const String& message, int32_t timeout)
    : EventsProvider(connection), Url(url), Text(message), Timeout(timeout),
      Id(LastId.fetch_add(1) + 1),
      Creation(AckCallback::Function(this, &Notification::OnAck)) {
  // Attached before the request goes out, so that an early answer finds this object.
  Attach();
  Payload payload;
  // The timeout travels as a string: 5000 is written as "5000", and a negative one as "never".
  payload.Set("url", Value(Url))
      .Set("message", Value(Text))
      .Set("timeout", Timeout < 0 ? Value(String("never")) : Value(String(Timeout)));
  CreationId = SendWithAck(String("create-notification"), payload, &Creation);
}

Notification::~Notification() {
  // A receive step must not reach OnMessage once the table below is gone,
  // and the base must not tell the creation handler, which goes with it.
  Detach();
  CriticalLock hold(&Lock);
  if (CreationId != 0)
    Waiters.Remove(CreationId);
}

// Adds the id to the caller's own payload, then nests it:
// {"action":"...","payload":{...,"notificationId":3}}.
int32_t Notification::Send(const String& action, Payload& payload, RequestRecorder* recorder) {
  payload.Set("notificationId", Value(Id));
  // Checked here because Value(payload) would otherwise be empty after a failure, and the outer
  // object would be written with nothing after "payload":.
  if (!payload.Construct())
    return 0;
  Payload wrapped;
  wrapped.Set("action", Value(action)).Set("payload", Value(payload));
  return Events::Send(String("send-action-to-notifications-center"), wrapped, recorder);
}

// Answers 0 when the base did, when a payload object is missing or when an observer took the
// event; otherwise 1. The body looks like {"payload":{"notificationId":3},"type":"click"}: the
// type stands outside, the id inside.
int32_t Notification::OnMessage(Message& message) {
  if (Events::OnMessage(message) == 0)
    return 0;
  if (!message["action"].Is("process-notification-event"))
    return 1;
  // The payload is read once for every filter (Message::Body).
  JsonValue* body = message.Body();
  JsonObject* outer = body ? body->AsObject() : nullptr;
  if (!outer) {
    SORREL_ERROR("Notification::OnMessage - missing payload in message: %.*s\n", message.Size,
                 Chars(message));
    return 0;
  }
  JsonObject* inner = outer->AsObject("payload");
  if (!inner) {
    SORREL_ERROR("Notification::OnMessage - missing notification payload in message: %.*s\n",
                 message.Size, Chars(message));
    return 0;
  }
  JsonNumber* named = inner->AsNumber("notificationId");
  // Another notification's event is that notification's to take.
  if (!named || named->Content.Decimal() != Id)
    return 1;
  JsonString* type = outer->AsString("type");
  const Event event = EventOf(type ? String(type->Content) : String());

  EventConsumer* consumer = nullptr;
  {
    CriticalLock hold(&Lock);
    if (Iterand<decltype(Registered)::Pair> found = Registered.Select(event.Key()))
      consumer = found.Reference().Value.Value();
  }
  if (!consumer)
    return 1;
  // Printed only for an observer that takes it.
  const Sequence* text = nullptr;
  // Observers are called from a snapshot, after Lock is released.
  List<EventObserver*> observers = consumer->Snapshot();
  for (Iterand<EventObserver*> observer = observers.Forward(); observer; observer.Next()) {
    if (!text)
      text = &message.Printed(*outer);
    observer.Reference()->OnEvent(event, *text);
  }
  return text ? 0 : 1;
}

int32_t Notification::EventCount() { return Table.Count; }

int32_t Notification::EventIndex(const String& name) { return Table.Index(name); }

const char* Notification::EventName(int32_t index) { return Table.Name(index); }

void Notification::Register(EventConsumer* consumer, int32_t index) {
  const char* type = Table.Name(index);
  if (!type)
    return;
  const Event event = EventOf(String(type));
  EventConsumer* recorded = nullptr;
  {
    CriticalLock hold(&Lock);
    // OnRegister goes to the consumer the map answers for the key, not directly to the argument.
    recorded = Registered.Lookup(event.Key(), consumer).Reference().Value.Value();
  }
  recorded->OnRegister(event);
}

// The consumer argument is ignored: whichever one is recorded for the type is removed and told.
void Notification::Unregister(EventConsumer*, int32_t index) {
  const char* type = Table.Name(index);
  if (!type)
    return;
  const Event event = EventOf(String(type));
  EventConsumer* recorded = nullptr;
  {
    CriticalLock hold(&Lock);
    Iterand<decltype(Registered)::Pair> found = Registered.Select(event.Key());
    if (!found)
      return;
    // Read before Remove, which takes away the pair that holds it.
    recorded = found.Reference().Value.Value();
    Registered.Remove(event.Key());
  }
  recorded->OnUnregister(event);
}

void Notification::OnAck(Ack& ack, const Sequence& payload) {
  // Phase changes before the base runs, so code called from there sees the new value.
  if ((ack.Flags & ACK_ACTION) != 0)
    Phase = 2;
  Events::OnAck(ack, payload);
}

// The message is sent as a string Value, so it must already be escaped for JSON.
Task Notification::Ask(const char* action, const String& message, const Task& given) {
  Task task;
  Request(task, String(action), Payload(String("message"), Value(message)), given);
  return task;
}

Task Notification::Close(const String& message, const Task& given) {
  return Ask("close-notification", message, given);
}

Task Notification::SendMessage(const String& message, const Task& given) {
  return Ask("send-notification-message", message, given);
}

Task Notification::SendToApplication(const String& message, const Task& given) {
  return Ask("send-application-message", message, given);
}

} // namespace Corvane::Desktop
