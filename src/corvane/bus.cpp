#include "corvane/bus.h"

#include "corvane/json.h"
#include "corvane/json_parser.h"

#include "sorrel/system/console.h"

using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::Structure::Set;
using Sorrel::System::CriticalLock;
using Sorrel::System::Sequence;
using Sorrel::System::String;

namespace Corvane::Desktop {

namespace {

// The characters between the quotes of a JSON string member; empty when it
// is absent or no string.
String Member(JsonObject& object, const char* name) {
  JsonString* text = object.AsString(name);
  return text ? String(text->Content) : String();
}

// A String that refers to the literal.
template <int N> String Literal(const char (&text)[N]) {
  String literal;
  literal.Assign(text, N - 1);
  return literal;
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

// The request texts refer to the caller's, which stay for the call. A
// subscription's payload is written first, since a text it refuses changes
// no subscriber set; a message's is written once, into the envelope, by the
// connection, which checks the texts there.

void Bus::Subscribe(const String& uuid, const String& topic, BusSubscriber* subscriber) {
  Payload payload;
  payload.Set("sourceUuid", Value::Referring(uuid)).Set("topic", Value::Referring(topic));
  if (!Connection || !payload.Construct())
    return;
  {
    CriticalLock hold(&Lock);
    Subscribers.Lookup(Key(uuid, topic)).Reference().Value.Value().Insert(subscriber);
  }
  Connection->Send(Literal("subscribe"), payload, 0);
}

void Bus::Unsubscribe(const String& uuid, const String& topic, BusSubscriber* subscriber) {
  Payload payload;
  payload.Set("sourceUuid", Value::Referring(uuid)).Set("topic", Value::Referring(topic));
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
  Connection->Send(Literal("unsubscribe"), payload, 0);
}

int32_t Bus::Publish(const String& topic, const String& message) {
  if (!Connection)
    return 0;
  Payload payload;
  payload.Set("topic", Value::Referring(topic)).Set("message", Value::Referring(message));
  return Connection->Send(Literal("publish-message"), payload, 0);
}

int32_t Bus::Send(const String& uuid, const String& topic, const String& message) {
  if (!Connection)
    return 0;
  Payload payload;
  payload.Set("destinationUuid", Value::Referring(uuid))
      .Set("topic", Value::Referring(topic))
      .Set("message", Value::Referring(message));
  return Connection->Send(Literal("publish-message"), payload, 0);
}

int32_t Bus::OnMessage(Message& message) {
  const Value& action = message["action"];
  const bool delivered = action.Is("process-message");
  const bool added = action.Is("subscriber-added");
  const bool removed = action.Is("subscriber-removed");
  if (!delivered && !added && !removed)
    return 1;
  // A payload in its printed form, as the runtime writes it, is read where
  // it stands: its message is handed on as its slice of the received text,
  // and no tree is made of a message however large.
  constexpr int Room = 8;
  JsonParser::Member members[Room];
  const int count = JsonParser::Printed(message["payload"], members, Room);
  if (count >= 0) {
    Sorrel::System::Substring uuid;
    Sorrel::System::Substring topic;
    Sorrel::System::Substring text;
    for (int i = 0; i < count; ++i) {
      const JsonParser::Member& member = members[i];
      const Sorrel::System::Substring name = member.Named();
      if (name.Equals("sourceUuid", 10) && member.IsString())
        uuid = member.Characters();
      else if (name.Equals("topic", 5) && member.IsString())
        topic = member.Characters();
      else if (name.Equals("message", 7))
        text = member.Text();
    }
    if (delivered) {
      String handed;
      handed.Assign(text.Data, text.Size);
      Deliver(String(uuid), String(topic), [&]() -> const String& { return handed; });
    } else if (added) {
      OnSubscriberAdded(String(uuid), String(topic));
    } else {
      OnSubscriberRemoved(String(uuid), String(topic));
    }
    return 1;
  }
  // Any other payload is read into a tree once for every filter
  // (Message::Body). A message without one says so as reading an empty
  // text always has.
  JsonValue* body = message.Body();
  if (!body && message["payload"].IsEmpty())
    SORREL_ERROR("Json::Construct - Empty JSON, nothing to parse.\n");
  JsonObject* payload = body ? body->AsObject() : nullptr;
  String uuid;
  String topic;
  if (payload) {
    uuid = Member(*payload, "sourceUuid");
    topic = Member(*payload, "topic");
  }
  if (delivered) {
    // The message is printed once, from that tree, for the first subscriber
    // that takes it, and handed on without a copy.
    JsonValue* member = payload ? (*payload)["message"] : nullptr;
    String text;
    Deliver(uuid, topic, [&]() -> const String& {
      if (member && text.IsEmpty()) {
        const Sequence& printed = message.Printed(*member);
        text.Assign(printed.Data, printed.Size);
      }
      return text;
    });
  } else if (added) {
    OnSubscriberAdded(uuid, topic);
  } else {
    OnSubscriberRemoved(uuid, topic);
  }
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
  Deliver(uuid, topic, [&]() -> const String& { return message; });
}

template <typename Text> void Bus::Deliver(const String& uuid, const String& topic, Text text) {
  for (const String& key : {Key(String("*"), topic), Key(uuid, topic)}) {
    List<BusSubscriber*> subscribers = Snapshot(key);
    for (Iterand<BusSubscriber*> subscriber = subscribers.Forward(); subscriber; subscriber.Next())
      subscriber.Reference()->OnMessage(uuid, topic, text());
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
