#include "corvane/bus.h"

#include "corvane/json.h"

using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::Structure::Set;
using Sorrel::System::CriticalLock;
using Sorrel::System::String;

namespace Corvane::Desktop {

namespace {

// The characters between the quotes of a JSON string member; empty when it
// is absent or no string.
String Member(JsonObject& object, const char* name) {
  JsonString* text = object.AsString(name);
  return text ? String(text->Content) : String();
}

} // namespace

String Bus::Key(const String& uuid, const String& topic) {
  String key(uuid);
  key.Append('/').Append(topic);
  return key;
}

void BusListener::OnSubscriberAdded(const String&, const String&) {}

void BusListener::OnSubscriberRemoved(const String&, const String&) {}

void BusSubscriber::OnMessage(const String&, const String&, const String&) {}

Bus::Bus(Desktop::Connection* connection) : Connection(connection) {
  if (Connection)
    Connection->Attach(this);
}

Bus::~Bus() {
  if (Connection)
    Connection->Detach(this);
}

void Bus::Subscribe(const String& uuid, const String& topic, BusSubscriber* subscriber) {
  Payload payload;
  payload.Set("sourceUuid", Value(uuid)).Set("topic", Value(topic));
  if (!Connection || !payload.Construct())
    return;
  {
    CriticalLock hold(&Lock);
    Subscribers.Lookup(Key(uuid, topic)).Reference().Value.Value().Insert(subscriber);
  }
  Connection->Send(String("subscribe"), payload, 0);
}

void Bus::Unsubscribe(const String& uuid, const String& topic, BusSubscriber* subscriber) {
  Payload payload;
  payload.Set("sourceUuid", Value(uuid)).Set("topic", Value(topic));
  if (!Connection || !payload.Construct())
    return;
  {
    CriticalLock hold(&Lock);
    const String key = Key(uuid, topic);
    if (Iterand<decltype(Subscribers)::Pair> found = Subscribers.Select(key)) {
      Set<BusSubscriber*>& subscribers = found.Reference().Value.Value();
      subscribers.Remove(subscriber);
      if (subscribers.Count == 0)
        Subscribers.Remove(key);
    }
  }
  Connection->Send(String("unsubscribe"), payload, 0);
}

int32_t Bus::Publish(const String& topic, const String& message) {
  Payload payload;
  payload.Set("topic", Value(topic)).Set("message", Value(message));
  return Connection && payload.Construct() ? Connection->Send(String("publish-message"), payload, 0) : 0;
}

int32_t Bus::Send(const String& uuid, const String& topic, const String& message) {
  Payload payload;
  payload.Set("destinationUuid", Value(uuid)).Set("topic", Value(topic)).Set("message", Value(message));
  return Connection && payload.Construct() ? Connection->Send(String("publish-message"), payload, 0) : 0;
}

int32_t Bus::OnMessage(Message& message) {
  const Value& action = message["action"];
  const bool delivered = action.Is("process-message");
  const bool added = action.Is("subscriber-added");
  const bool removed = action.Is("subscriber-removed");
  if (!delivered && !added && !removed)
    return 1;
  Json json(message["payload"]);
  JsonObject* payload = json.Root ? json.Root->AsObject() : nullptr;
  String uuid;
  String topic;
  String text;
  if (payload) {
    uuid = Member(*payload, "sourceUuid");
    topic = Member(*payload, "topic");
    if (JsonValue* member = (*payload)["message"]; member && delivered)
      text = member->Print();
  }
  if (delivered)
    Dispatch(uuid, topic, text);
  else if (added)
    OnSubscriberAdded(uuid, topic);
  else
    OnSubscriberRemoved(uuid, topic);
  return 1;
}

List<BusSubscriber*> Bus::Snapshot(const String& key) {
  List<BusSubscriber*> subscribers;
  CriticalLock hold(&Lock);
  if (Iterand<decltype(Subscribers)::Pair> found = Subscribers.Select(key))
    for (Iterand<BusSubscriber*> subscriber = found.Reference().Value.Value().Forward(); subscriber;
         subscriber.Next())
      subscribers.Append(subscriber.Reference());
  return subscribers;
}

void Bus::Dispatch(const String& uuid, const String& topic, const String& message) {
  for (const String& key : {Key(String("*"), topic), Key(uuid, topic)}) {
    List<BusSubscriber*> subscribers = Snapshot(key);
    for (Iterand<BusSubscriber*> subscriber = subscribers.Forward(); subscriber; subscriber.Next())
      subscriber.Reference()->OnMessage(uuid, topic, message);
  }
}

void Bus::OnSubscriberAdded(const String& uuid, const String& topic) {
  List<BusSubscriber*> subscribers = Snapshot(Key(uuid, topic));
  for (Iterand<BusSubscriber*> subscriber = subscribers.Forward(); subscriber; subscriber.Next())
    subscriber.Reference()->OnSubscriberAdded(uuid, topic);
}

void Bus::OnSubscriberRemoved(const String& uuid, const String& topic) {
  List<BusSubscriber*> subscribers = Snapshot(Key(uuid, topic));
  for (Iterand<BusSubscriber*> subscriber = subscribers.Forward(); subscriber; subscriber.Next())
    subscriber.Reference()->OnSubscriberRemoved(uuid, topic);
}

} // namespace Corvane::Desktop
