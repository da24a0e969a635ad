#include "corvane/events.h"

#include "corvane/json.h"
#include "corvane/json_parser.h"

#include "sorrel/system/console.h"

#include <cstring>
#include <utility>

namespace Corvane::Desktop {

using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::Structure::Map;
using Sorrel::Structure::Set;
using Sorrel::Structure::WALK_INORDER;
using Sorrel::System::Critical;
using Sorrel::System::CriticalLock;
using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::System::Substring;

namespace {

// Links providers and the actions they made: taken by a provider that goes
// and by an action that goes, so neither outlives the other's look.
Critical LinkLock;

// Calls `visit` with each element of the ordered set or map, in order. The
// walk writes nothing, so it opens no iteration on the container.
template <typename Tree, typename Visit> void Walk(Tree& tree, Visit visit) {
  using Nodes = typename Tree::Nodes;
  for (auto* node = tree.FirstNode; node; node = Nodes::Successor(node, WALK_INORDER))
    visit(node->Value());
}

// Moves the value of the id out of the map; false when the id is absent.
template <typename V> bool Take(Map<int64_t, V>& map, int64_t id, V& value) {
  Iterand<typename Map<int64_t, V>::Pair> found = map.Select(id);
  if (!found)
    return false;
  value = std::move(found.Reference().Value.Value());
  map.Remove(id);
  return true;
}

const char* Chars(const Sequence& text) { return text.Data ? text.Data : ""; }

// A recorder that hands the id to a function, and remembers that it was told
// (so that the request was sent, whatever its id).
template <typename Function> class Recording final : public RequestRecorder {
public:
  explicit Recording(Function function) : Call(std::move(function)) {}
  void Record(int32_t id) override {
    Call(id);
    Told = true;
  }
  bool Told = false;

private:
  Function Call;
};

// The characters of a JSON string member where they stand, none when it is
// absent or no string.
Substring Member(JsonObject& object, const char* name) {
  JsonString* text = object.AsString(name);
  return text ? Substring(text->Content.Data, text->Content.Size) : Substring();
}

// True when a member's printed value is a number: it starts as no other
// value does.
bool IsNumber(const Sequence& value) {
  return value.Size > 0 && !std::memchr("\"tfn{[", value.Data[0], 6);
}

// The payload's text when it is an object, else no characters.
Substring ObjectText(const Sequence& value) {
  return value.Size > 0 && value.Data[0] == '{' ? Substring(value.Data, value.Size) : Substring();
}

// The correlation id an acknowledgement names, read from its envelope's
// members as the reader left them: 0 unless that is a number.
int64_t Correlation(Message& message) {
  const Value& correlation = message["correlationId"];
  return IsNumber(correlation) ? Sorrel::System::Sequences::Decimal(correlation.Data, correlation.Size)
                               : 0;
}

// What an acknowledgement names, read from the text of an envelope whose
// members do not stand for it (its text was replaced since it was read): its
// correlation id (0 unless that is a number) and its payload's printed text
// (no characters unless that is an object). False when the text is no JSON
// object. Its members are read where they stand when it is in its
// printed form; any other text is parsed into `json`, which then holds the
// payload's text.
bool Acknowledged(const Sequence& text, Json& json, int64_t& id, Substring& payload) {
  constexpr int Room = 8;
  JsonParser::Member members[Room];
  const int count = JsonParser::Printed(text, members, Room);
  if (count < 0) {
    json.Construct(text);
    JsonObject* root = json.Root ? json.Root->AsObject() : nullptr;
    if (!root)
      return false;
    if (JsonNumber* correlation = root->AsNumber("correlationId"))
      id = correlation->Content.Decimal();
    if (JsonObject* object = root->AsObject("payload"))
      payload.Assign(object->Print());
    return true;
  }
  for (int i = 0; i < count; ++i) {
    const JsonParser::Member& member = members[i];
    const Substring name = member.Named();
    if (name.Equals("correlationId", 13) && IsNumber(member.Text()))
      id = Sorrel::System::Sequences::Decimal(member.Value, member.ValueSize);
    else if (name.Equals("payload", 7))
      payload = ObjectText(member.Text());
  }
  return true;
}

// What an acknowledgement's payload object says.
struct Verdict {
  // It names "deprecated".
  bool Deprecated = false;
  // Its "success" is there and not false.
  bool Succeeded = false;
  // The characters of its "reason" string; none unless that is a string.
  Substring Reason;
};

// Reads the verdict from the members of the payload's printed text where
// they stand, without a tree. False when the reader leaves the text to the
// parser (more members than it takes, or nesting deeper than it goes).
bool Judged(const Sequence& payload, Verdict& verdict) {
  constexpr int Room = 16;
  JsonParser::Member members[Room];
  const int count = JsonParser::Printed(payload, members, Room);
  if (count < 0)
    return false;
  for (int i = 0; i < count; ++i) {
    const JsonParser::Member& member = members[i];
    const Substring name = member.Named();
    if (name.Equals("deprecated", 10))
      verdict.Deprecated = true;
    else if (name.Equals("success", 7))
      verdict.Succeeded = !member.Text().Equals("false", 5);
    else if (name.Equals("reason", 6) && member.IsString())
      verdict.Reason = member.Characters();
  }
  return true;
}

// The same from the payload's tree.
void Judged(JsonObject& payload, Verdict& verdict) {
  verdict.Deprecated = payload["deprecated"] != nullptr;
  const JsonValue* success = payload["success"];
  verdict.Succeeded = success && !success->IsFalse();
  if (JsonString* reason = payload.AsString("reason"))
    verdict.Reason.Assign(reason->Content);
}

} // namespace

// ---------------------------------------------------------------- Event and listeners

String Event::Key() const { return Key(Topic, Type, Uuid, Name); }

String Event::Key(const Sequence& topic, const Sequence& type, const Sequence& uuid,
                  const Sequence& name) {
  return Sorrel::System::Superstring::Format("{%.*s,%.*s,%.*s,%.*s}", topic.Size, Chars(topic),
                                             type.Size, Chars(type), uuid.Size, Chars(uuid),
                                             name.Size, Chars(name));
}

void EventObserver::OnEvent(const Event&, const Sequence&) {}

void EventListener::OnRegister(const Event&) {}

void EventListener::OnUnregister(const Event&) {}

bool EventConsumer::AddObserver(EventObserver* observer) {
  CriticalLock hold(&Lock);
  return static_cast<bool>(Observers.Insert(observer));
}

bool EventConsumer::RemoveObserver(EventObserver* observer) {
  CriticalLock hold(&Lock);
  return static_cast<bool>(Observers.Remove(observer));
}

List<EventObserver*> EventConsumer::Snapshot() {
  List<EventObserver*> observers;
  CriticalLock hold(&Lock);
  Walk(Observers, [&](EventObserver* observer) { observers.Append(observer); });
  return observers;
}

// ---------------------------------------------------------------- Events

Events::Events() = default;

Events::Events(Desktop::Connection* connection) : Connection(connection) {}

Events::~Events() {
  Detach();
  Connection = nullptr;
  Fail();
}

void Events::Attach() {
  if (Connection)
    Connection->Attach(this);
}

void Events::Detach() {
  if (Connection)
    Connection->Detach(this);
}

void Events::OnEnd(int32_t) { Fail(); }

void Events::Fail() {
  Map<int64_t, AckWaiter> waiters;
  Map<int64_t, Task> requests;
  Map<int64_t, Task> parents;
  {
    CriticalLock hold(&Lock);
    waiters = std::move(Waiters);
    requests = std::move(Requests);
    parents = std::move(Parents);
  }
  const String empty;
  Walk(waiters, [&](Map<int64_t, AckWaiter>::Pair& pair) {
    pair.Value.Value().Complete(ACK_FAILURE, empty);
  });
  Walk(requests, [&](Map<int64_t, Task>::Pair& pair) {
    TaskWaiter* const waiter = pair.Value.Value().Get();
    waiter->Complete(ACK_FAILURE, empty);
    Task parent;
    if (Take(parents, pair.Key.Value(), parent)) {
      Ack record = waiter->Record();
      parent.Get()->OnAck(record, empty);
    }
  });
}

int32_t Events::Send(const String& action, Payload& payload) {
  return Connection ? Send(action, payload, nullptr) : 0;
}

int32_t Events::Send(const String& action, Payload& payload, RequestRecorder* recorder) {
  // The connection writes the payload once, into the envelope.
  return Connection ? Connection->Send(action, payload, 0, recorder) : 0;
}

int32_t Events::SendWithAck(const String& action, Payload& payload, AckHandler* handler) {
  if (!Connection)
    return 0;
  Recording recording([&](int32_t id) {
    CriticalLock hold(&Lock);
    Waiters.Update(id, AckWaiter(handler, ACK_PENDING | ACK_ACTION, id));
  });
  return Send(action, payload, &recording);
}

bool Events::Dispatch(TaskWaiterAction& action, TaskWaiter* parent) {
  Desktop::Connection* const connection = Connection;
  if (!connection)
    return false;
  Recording recording([&](int32_t id) {
    action.SetSequence(id);
    CriticalLock hold(&Lock);
    Requests.Update(id, Task::Hold(&action));
    if (parent)
      Parents.Update(id, Task::Hold(parent));
  });
  Payload request = action.Request;
  Send(action.Action, request, &recording);
  if (!recording.Told)
    return false;
  if (!connection->IsListening())
    connection->Poll(0);
  return true;
}

int32_t Events::OnMessage(Message& message) {
  const Value& action = message["action"];
  if (action.Is("ack"))
    return OnAcknowledgement(message);
  if (action.Is("process-desktop-event"))
    return OnDesktopEvent(message);
  return 1;
}

int32_t Events::OnAcknowledgement(Message& message) {
  // Every filter is told every acknowledgement, so the payload is read
  // only once the id proves to be this filter's. A received envelope holds
  // its members as its text has them, and they are read without reading the
  // text again; one whose text was replaced since is read from the text.
  const bool read = message.IsWritten();
  Json json;
  int64_t id = 0;
  Substring printed;
  if (read)
    id = Correlation(message);
  else if (!Acknowledged(message, json, id, printed))
    return 1;

  // What waits is taken out (a registration waiter copied) under the lock,
  // and completed after it. A registration waiter stays until its
  // unsubscription is acknowledged (OnAck).
  AckWaiter waiter;
  Task request;
  Task parent;
  bool waited = false;
  {
    CriticalLock hold(&Lock);
    Iterand<Map<int64_t, Event>::Pair> event = Registrations.Select(id);
    if (event) {
      Iterand<decltype(RegistrationWaiters)::Pair> waiters =
          RegistrationWaiters.Select(event.Reference().Value.Value().Key());
      if (!waiters)
        return 1;
      Iterand<Map<int64_t, AckWaiter>::Pair> found = waiters.Reference().Value.Value().Select(id);
      if (!found)
        return 1;
      waiter = found.Reference().Value.Value();
      waited = true;
    } else if (Take(Waiters, id, waiter)) {
      waited = true;
    } else if (Take(Requests, id, request)) {
      Take(Parents, id, parent);
    } else {
      return 1;
    }
  }

  // The payload's printed text is judged where it stands; one the reader
  // leaves to the parser is read into a tree: the message's own (Body), or
  // for a replaced text one of its own. Printed as an object, it reads back
  // as one.
  if (read)
    printed = ObjectText(message["payload"]);
  Verdict verdict;
  bool object = !printed.IsEmpty();
  Json body;
  if (object && !Judged(printed, verdict)) {
    JsonValue* tree = read ? message.Body() : body.Construct(printed).Root;
    JsonObject* payload = tree ? tree->AsObject() : nullptr;
    if (payload)
      Judged(*payload, verdict);
    object = payload != nullptr;
  }
  int32_t status = ACK_SUCCESS;
  if (!object) {
    SORREL_ERROR("Events::OnMessage - missing payload: %.*s\n", message.Size, Chars(message));
    status = ACK_FAILURE;
  } else {
    if (verdict.Deprecated)
      SORREL_WARNING("Events::OnMessage - subscribed to deprecated event: %.*s\n", printed.Size,
                     Chars(printed));
    if (!verdict.Succeeded) {
      SORREL_WARNING("Events::OnMessage - failed to perform action: %.*s\n", verdict.Reason.Size,
                     Chars(verdict.Reason));
      status = ACK_FAILURE;
    }
  }

  // The payload is handed on where it stands: what keeps it copies it.
  if (waited) {
    waiter.Complete(status, printed);
  } else {
    TaskWaiter* const completed = request.Get();
    completed->Complete(status, printed);
    if (parent.IsValid()) {
      Ack record = completed->Record();
      parent.Get()->OnAck(record, printed);
    }
  }
  return 0;
}

int32_t Events::OnDesktopEvent(Message& message) {
  // The payload is read once for every filter (Message::Body), and printed
  // only for an observer that takes it.
  JsonValue* body = message.Body();
  JsonObject* payload = body ? body->AsObject() : nullptr;
  if (!payload) {
    SORREL_ERROR("Events::OnMessage - missing payload: %.*s\n", message.Size, Chars(message));
    return 0;
  }
  // Every provider is offered every event: the event's texts are copied
  // (observers are handed terminated texts) only by one that has consumers
  // of it.
  const Substring topic = Member(*payload, "topic");
  const Substring type = Member(*payload, "type");
  const Substring uuid = Member(*payload, "uuid");
  const Substring name = Member(*payload, "name");

  List<EventConsumer*> consumers;
  {
    CriticalLock hold(&Lock);
    if (Iterand<decltype(Consumers)::Pair> found = Consumers.Select(Event::Key(topic, type, uuid, name)))
      Walk(found.Reference().Value.Value(),
           [&](EventConsumer* consumer) { consumers.Append(consumer); });
  }
  if (consumers.Count == 0)
    return 1;
  const Event event{String(topic), String(type), String(uuid), String(name)};
  const Sequence* text = nullptr;
  for (Iterand<EventConsumer*> consumer = consumers.Forward(); consumer; consumer.Next()) {
    List<EventObserver*> observers = consumer.Reference()->Snapshot();
    for (Iterand<EventObserver*> observer = observers.Forward(); observer; observer.Next()) {
      if (!text)
        text = &message.Printed(*payload);
      observer.Reference()->OnEvent(event, *text);
    }
  }
  return text ? 0 : 1;
}

void Events::OnAck(Ack& ack, const Sequence&) {
  const bool registering = (ack.Flags & ACK_REGISTER) != 0;
  const bool unregistering = (ack.Flags & ACK_UNREGISTER) != 0;
  if (!registering && !unregistering)
    return;
  Event event;
  List<EventConsumer*> consumers;
  {
    CriticalLock hold(&Lock);
    Iterand<Map<int64_t, Event>::Pair> found = Registrations.Select(ack.SequenceId);
    if (!found)
      return;
    event = found.Reference().Value.Value();
    const String key = event.Key();
    if (Iterand<decltype(Consumers)::Pair> set = Consumers.Select(key))
      Walk(set.Reference().Value.Value(),
           [&](EventConsumer* consumer) { consumers.Append(consumer); });
    // The key is free again before its consumers hear of it, so one may
    // subscribe anew from OnUnregister.
    if (unregistering) {
      List<int64_t> ids;
      Walk(Registrations, [&](Map<int64_t, Event>::Pair& pair) {
        if (pair.Value.Value().Key().Is(key))
          ids.Append(pair.Key.Value());
      });
      for (Iterand<int64_t> id = ids.Forward(); id; id.Next())
        Registrations.Remove(id.Reference());
      RegistrationWaiters.Remove(key);
      Consumers.Remove(key);
    }
  }
  for (Iterand<EventConsumer*> consumer = consumers.Forward(); consumer; consumer.Next()) {
    if (registering)
      consumer.Reference()->OnRegister(event);
    else
      consumer.Reference()->OnUnregister(event);
  }
}

// ---------------------------------------------------------------- EventsProvider

EventsProvider::~EventsProvider() {
  CriticalLock link(&LinkLock);
  Walk(Actions, [](TaskWaiterAction* action) { action->Provider = nullptr; });
  Actions.Release();
}

void EventsProvider::Forget(TaskWaiterAction& action) {
  CriticalLock link(&LinkLock);
  if (EventsProvider* provider = action.Provider.exchange(nullptr))
    provider->Actions.Remove(&action);
}

bool EventsProvider::Subscribe(const Event& event, Payload& payload, EventConsumer* consumer) {
  if (!Connection)
    return false;
  const String key = event.Key();
  {
    CriticalLock hold(&Lock);
    auto& consumers = Consumers.Lookup(key).Reference().Value.Value();
    if (consumers.Count > 0)
      return false;
    consumers.Insert(consumer);
  }
  if (Enrol(event, payload, "subscribe-to-desktop-event", ACK_REGISTER))
    return true;
  CriticalLock hold(&Lock);
  if (Iterand<decltype(Consumers)::Pair> consumers = Consumers.Select(key)) {
    consumers.Reference().Value.Value().Remove(consumer);
    if (consumers.Reference().Value.Value().Count == 0)
      Consumers.Remove(key);
  }
  return false;
}

bool EventsProvider::Unsubscribe(const Event& event, Payload& payload, EventConsumer*) {
  if (!Connection)
    return false;
  {
    CriticalLock hold(&Lock);
    if (Consumers.Count == 0)
      return false;
  }
  return Enrol(event, payload, "unsubscribe-to-desktop-event", ACK_UNREGISTER);
}

bool EventsProvider::Enrol(const Event& event, Payload& payload, const char* action,
                           int32_t kind) {
  const String key = event.Key();
  payload.Set("topic", Value(event.Topic))
      .Set("type", Value(event.Type))
      .Set("uuid", Value(event.Uuid))
      .Set("name", Value(event.Name));
  Recording recording([&](int32_t id) {
    CriticalLock hold(&Lock);
    Registrations.Update(id, event);
    RegistrationWaiters.Lookup(key).Reference().Value.Value().Update(
        id, AckWaiter(this, ACK_PENDING | kind, id));
  });
  Send(String(action), payload, &recording);
  return recording.Told;
}

void EventsProvider::Request(Task& task, const String& action, const Payload& payload,
                             const Task& given) {
  auto* made = new TaskWaiterAction();
  made->Action = action;
  made->Request = payload;
  {
    CriticalLock link(&LinkLock);
    made->Provider = this;
    Actions.Insert(made);
  }
  Task created = Task::Hold(made);
  // `given` may be `task` itself.
  const Task prior = given;
  TaskWaiter* const waiter = prior.Get();
  if (waiter && waiter->IsAction()) {
    task = created.Then(prior);
  } else if (waiter && waiter->IsTuple()) {
    static_cast<TaskWaiterTuple*>(waiter)->Append(created);
    task = prior;
  } else {
    if (waiter && waiter->HasHandler())
      made->Borrow(*waiter);
    task = created;
  }
}

void EventsProvider::Request(Task& task, const String& action, const Task& given) {
  Request(task, action, Payload(), given);
}

} // namespace Corvane::Desktop
