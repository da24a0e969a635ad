/*
 * Puts a C interface over a Bus: the caller's texts become Strings, and a uuid and topic together
 * become the key of one adapter. Listening and subscribing store C functions in that adapter.
 * Subscribing also hands it to the Bus, whose callbacks then pass through the adapter to those
 * functions. Publishing and sending need no adapter and go straight to the Bus once the message is
 * checked. A null handle makes each call do nothing.
 */
#include "corvane/corvane_bus.h"

#include "corvane/corvane_conn.h"

#include "sorrel/system/console.h"

#include <cstring>

using Corvane::Desktop::Bus;
using Sorrel::Structure::Iterand;
using Sorrel::System::CriticalLock;
using Sorrel::System::String;

namespace {

// The caller's text, referred to for the call: what is kept (a key, a
// request) is made from it.
String Text(const char* text) {
  String referred;
  // A null text must not reach strlen; it leaves the String as constructed.
  if (text)
    referred.Assign(text, static_cast<int>(std::strlen(text)));
  return referred;
}

// The caller's functions thus get a readable, empty C string where a String has no data, never a
// null pointer.
const char* Chars(const String& text) { return text.Data ? text.Data : ""; }

// The message of `length` bytes at `bytes` into `message`, which refers to
// them for the call; false, after an error line naming the function, for a
// negative length or missing bytes.
bool Message(const char* function, const char* bytes, int length, String& message) {
  // Null bytes pass only with length 0: (null, 0) is an empty message, while (null, 5) and (bytes,
  // -1) are refused.
  if (length < 0 || (!bytes && length > 0)) {
    SORREL_ERROR("%s - Invalid message: %d bytes at %p\n", function, length,
                 static_cast<const void*>(bytes));
    return false;
  }
  if (length > 0)
    message.Assign(bytes, length);
  return true;
}

} // namespace

void SubscriberAdapter::OnSubscriberAdded(const String& uuid, const String& topic) {
  Tell(uuid, topic, CORVANE_BUS_ADDED);
}

void SubscriberAdapter::OnSubscriberRemoved(const String& uuid, const String& topic) {
  Tell(uuid, topic, CORVANE_BUS_REMOVED);
}

void SubscriberAdapter::Tell(const String& uuid, const String& topic, int flag) {
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // clears the field in between.
  if (corvane_bus_listener_fn function = ListenerFunction.load())
    function(Context, Chars(uuid), Chars(topic), flag);
}

void SubscriberAdapter::OnMessage(const String& uuid, const String& topic, const String& message) {
  // The size goes along because a message is published by length and may hold zero bytes.
  if (corvane_bus_message_fn function = MessageFunction.load())
    function(Context, Chars(uuid), Chars(topic), Chars(message), message.Size);
}

corvane_bus::corvane_bus(Corvane::Desktop::Connection* connection, void* context)
    : BusObject(new Bus(connection)), Context(context) {}

corvane_bus::~corvane_bus() {
  // The Bus still holds adapter pointers from earlier subscriptions, so it has to go before they
  // are deleted.
  delete BusObject;
  for (Iterand<decltype(Adapters)::Pair> pair = Adapters.Forward(); pair; pair.Next())
    delete pair.Reference().Value.Value();
}

SubscriberAdapter* corvane_bus::Adapter(const String& key) {
  // A reference to the map's own slot, so the assignment below stores the new adapter in the map.
  // Call with the handle's lock held.
  SubscriberAdapter*& adapter = Adapters.Lookup(key).Reference().Value.Value();
  if (!adapter)
    adapter = new SubscriberAdapter(Context);
  adapter->Listed = true;
  return adapter;
}

SubscriberAdapter* corvane_bus::Find(const String& key) {
  Iterand<decltype(Adapters)::Pair> found = Adapters.Select(key);
  SubscriberAdapter* const adapter = found ? found.Reference().Value.Value() : nullptr;
  // An unlisted adapter counts as missing, so a second unsubscribe of the same key returns before
  // it reaches the Bus.
  return adapter && adapter->Listed ? adapter : nullptr;
}

extern "C" {

corvane_bus* corvane_bus_create(corvane_conn* conn, void* context) {
  return conn && conn->Connection ? new corvane_bus(conn->Connection, context) : nullptr;
}

void corvane_bus_destroy(corvane_bus* bus) { delete bus; }

void corvane_bus_listen(corvane_bus* bus, const char* uuid, const char* topic,
                        corvane_bus_listener_fn function) {
  if (!bus)
    return;
  CriticalLock hold(&bus->Lock);
  // Storing under the lock keeps this whole against the listener check in corvane_bus_unsubscribe.
  // A null function removes the listener but leaves the key listed.
  bus->Adapter(Bus::Key(Text(uuid), Text(topic)))->ListenerFunction = function;
}

int corvane_bus_subscribe(corvane_bus* bus, const char* uuid, const char* topic,
                          corvane_bus_message_fn function) {
  if (!bus)
    return 0;
  const String source = Text(uuid);
  const String subject = Text(topic);
  SubscriberAdapter* adapter = nullptr;
  {
    CriticalLock hold(&bus->Lock);
    adapter = bus->Adapter(Bus::Key(source, subject));
    // Set before the Bus learns of the adapter, so a message arriving during Subscribe already
    // finds its function.
    adapter->MessageFunction = function;
  }
  bus->BusObject->Subscribe(source, subject, adapter);
  return 0;
}

int corvane_bus_unsubscribe(corvane_bus* bus, const char* uuid, const char* topic) {
  if (!bus)
    return 0;
  const String source = Text(uuid);
  const String subject = Text(topic);
  const String key = Bus::Key(source, subject);
  SubscriberAdapter* adapter = nullptr;
  {
    CriticalLock hold(&bus->Lock);
    adapter = bus->Find(key);
  }
  if (!adapter)
    return 0;
  bus->BusObject->Unsubscribe(source, subject, adapter);
  CriticalLock hold(&bus->Lock);
  // With a listener still set, the adapter stays listed and keeps its message function as well.
  if (!adapter->ListenerFunction.load()) {
    adapter->Listed = false;
    adapter->MessageFunction = nullptr;
  }
  return 0;
}

int corvane_bus_publish(corvane_bus* bus, const char* topic, const char* message, int length) {
  String text;
  // The handle is tested first, so a null one returns 0 without an error line. A refused message
  // also gives 0.
  if (!bus || !Message("corvane_bus_publish", message, length, text))
    return 0;
  return bus->BusObject->Publish(Text(topic), text);
}

int corvane_bus_send(corvane_bus* bus, const char* uuid, const char* topic, const char* message,
                     int length) {
  String text;
  if (!bus || !Message("corvane_bus_send", message, length, text))
    return 0;
  return bus->BusObject->Send(Text(uuid), Text(topic), text);
}

} // extern "C"
