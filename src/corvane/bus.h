#pragma once

// The runtime's inter-application message bus.
//
//   Bus             a message filter of its connection that subscribes to
//                   topics, publishes and sends, and hands incoming bus
//                   messages and subscriber changes to its subscribers;
//   BusListener     told that an application subscribed to or left a topic;
//   BusSubscriber   a listener that is also told the messages.
//
//   Bus bus(&connection);
//   bus.Subscribe(String("grid"), String("onSelect"), &subscriber);
//   bus.Publish(String("onSelect"), String("{\\\"row\\\":3}"));
//
// A subscription is kept under the key uuid + "/" + topic; the uuid "*"
// stands for every application. "subscribe" and "unsubscribe" are sent on
// every call, whether or not the key had other subscribers; the runtime's
// acknowledgements of bus requests are matched by nothing.
//
// Texts given to the bus are written into JSON strings as they stand, so
// they must be well-formed UTF-8 and escaped as JSON wants it already: a
// text that is not (Value::IsEscaped) changes nothing and sends nothing,
// after one error line; Publish and Send answer 0 then, and no message id
// is taken. Incoming messages are
// handed on as the JSON text of their "message" member: a string keeps its
// quotes, an object is its text.
//
// Thread safety: one lock guards the subscriber sets. Subscribe and
// Unsubscribe may be called from any thread, also from inside a
// subscriber's call; subscribers are called with the lock left, each with
// the subscribers of its key as they are when that key's turn comes, so a
// subscriber may unsubscribe (and the caller delete) any subscriber of a
// later key. The bus joins the connection's filters as the last step of its
// constructor and leaves them as the first step of its destructor, and
// nothing derives from it, so a receive step never reaches it half made or
// half gone; joining and leaving wait for a receive step on another thread
// to end, so it may come and go while the listen thread runs.

#include "corvane/connection.h"
#include "corvane/message.h"

#include "sorrel/platform/critical.h"
#include "sorrel/structure/list.h"
#include "sorrel/structure/map.h"
#include "sorrel/structure/set.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Desktop {

class BusListener {
public:
  virtual ~BusListener() = default;
  // An application subscribed to, or left, the topic; the texts are valid
  // during the call only. Nothing here.
  virtual void OnSubscriberAdded(const Sorrel::System::String& uuid,
                                 const Sorrel::System::String& topic);
  virtual void OnSubscriberRemoved(const Sorrel::System::String& uuid,
                                   const Sorrel::System::String& topic);
};

class BusSubscriber : public BusListener {
public:
  // A message of the application on the topic: the JSON text of the
  // message, valid during the call only. Nothing here.
  virtual void OnMessage(const Sorrel::System::String& uuid, const Sorrel::System::String& topic,
                         const Sorrel::System::String& message);
};

class Bus final : public MessageFilter {
public:
  // Joins the connection's filters as its last step; the connection must
  // outlive the bus. Without a connection it sends nothing: Subscribe and
  // Unsubscribe do nothing, Publish and Send answer 0.
  explicit Bus(Desktop::Connection* connection);
  // Leaves the filters first, once a receive step on another thread has
  // ended.
  ~Bus() override;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Adds the subscriber (not owned) under uuid/topic, once, and sends
  // "subscribe" with "sourceUuid" and "topic".
  void Subscribe(const Sorrel::System::String& uuid, const Sorrel::System::String& topic,
                 BusSubscriber* subscriber);
  // Removes the subscriber from uuid/topic (the key goes with its last
  // subscriber) and sends "unsubscribe" as Subscribe does.
  void Unsubscribe(const Sorrel::System::String& uuid, const Sorrel::System::String& topic,
                   BusSubscriber* subscriber);
  // Sends "publish-message" with "topic" and "message": the message id, or
  // 0 when nothing was sent (the connection is not READY, or a text was
  // refused).
  int32_t Publish(const Sorrel::System::String& topic, const Sorrel::System::String& message);
  // The same, to the one application: with "destinationUuid" too.
  int32_t Send(const Sorrel::System::String& uuid, const Sorrel::System::String& topic,
               const Sorrel::System::String& message);

  // Hands "process-message", "subscriber-added" and "subscriber-removed" to
  // the subscribers; every message goes on to the next filter (1).
  int32_t OnMessage(Message& message) override;
  // A message: first to the subscribers of "*/" + topic, then to those of
  // uuid/topic (one under both is called twice), each key's in set order.
  void Dispatch(const Sorrel::System::String& uuid, const Sorrel::System::String& topic,
                const Sorrel::System::String& message);
  // To the subscribers of uuid/topic only ("*" is not consulted).
  void OnSubscriberAdded(const Sorrel::System::String& uuid, const Sorrel::System::String& topic);
  void OnSubscriberRemoved(const Sorrel::System::String& uuid,
                           const Sorrel::System::String& topic);

  // The key of a subscription: uuid + "/" + topic.
  static Sorrel::System::String Key(const Sorrel::System::String& uuid,
                                    const Sorrel::System::String& topic);

  Desktop::Connection* const Connection;

private:
  // The subscribers of the key as they are now.
  Sorrel::Structure::List<BusSubscriber*> Snapshot(const Sorrel::System::String& key);
  // Dispatch, with the message's text answered by `text()` at each call.
  template <typename Text>
  void Deliver(const Sorrel::System::String& uuid, const Sorrel::System::String& topic, Text text);

  Sorrel::System::Critical Lock;
  Sorrel::Structure::Map<Sorrel::System::String, Sorrel::Structure::Set<BusSubscriber*>>
      Subscribers{Sorrel::System::COMPARE_EXACT};
};

} // namespace Corvane::Desktop
