#pragma once

// corvane_bus: the handle behind the bus family of the C interface
// (corvane/corvane.h), and SubscriberAdapter, which turns the bus's
// subscriber calls into calls of the caller's two C functions.
//
// A handle owns one Bus on its connection handle's connection, and one
// adapter per uuid/topic key, which the bus knows as the subscriber of that
// key. Both functions get the handle's context first.
//
// An adapter lives as long as its handle: the bus may be handing it a
// message on the receive thread while another thread unsubscribes its key.
// A key that is unsubscribed without a listener is only unlisted (its
// message function cleared): the handle then acts as if it had none, and
// lists the same adapter again when the key is subscribed or listened anew,
// so the adapters never outnumber the keys ever used.
//
// Thread safety: one lock per handle guards its keys; the bus is called, and
// so the caller's functions, with it left.

#include "corvane/bus.h"
#include "corvane/corvane.h"

#include "sorrel/platform/critical.h"
#include "sorrel/structure/map.h"
#include "sorrel/system/string.h"

#include <atomic>

class SubscriberAdapter : public Corvane::Desktop::BusSubscriber {
public:
  explicit SubscriberAdapter(void* context) : Context(context) {}

  // Call the listener function, when set, with flag 0 or 1.
  void OnSubscriberAdded(const Sorrel::System::String& uuid,
                         const Sorrel::System::String& topic) override;
  void OnSubscriberRemoved(const Sorrel::System::String& uuid,
                           const Sorrel::System::String& topic) override;
  // Calls the message function, when set.
  void OnMessage(const Sorrel::System::String& uuid, const Sorrel::System::String& topic,
                 const Sorrel::System::String& message) override;

  void* const Context;
  std::atomic<corvane_bus_message_fn> MessageFunction{nullptr};
  std::atomic<corvane_bus_listener_fn> ListenerFunction{nullptr};
  // Whether the handle counts it as there; under the handle's lock.
  bool Listed = false;

private:
  void Tell(const Sorrel::System::String& uuid, const Sorrel::System::String& topic, int flag);
};

struct corvane_bus {
  // A new Bus on the connection, which joins its filters.
  corvane_bus(Corvane::Desktop::Connection* connection, void* context);
  // Destroys the Bus, which leaves the filters, then the adapters.
  ~corvane_bus();
  corvane_bus(const corvane_bus&) = delete;
  corvane_bus& operator=(const corvane_bus&) = delete;

  // The listed adapter of the key, listing it (and making it when there was
  // none ever).
  SubscriberAdapter* Adapter(const Sorrel::System::String& key);
  // The listed adapter of the key, or null.
  SubscriberAdapter* Find(const Sorrel::System::String& key);

  Corvane::Desktop::Bus* const BusObject;
  void* const Context;
  Sorrel::System::Critical Lock;

private:
  // Owned, by uuid + "/" + topic.
  Sorrel::Structure::Map<Sorrel::System::String, SubscriberAdapter*> Adapters{
      Sorrel::System::COMPARE_EXACT};
};
