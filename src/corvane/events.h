#pragma once

// The events filter and the event providers.
//
//   Event           a desktop event: topic, type, uuid and name, and the key
//                   text "{topic,type,uuid,name}" it is registered under;
//   Events          the message filter that completes what waits for an
//                   "ack" and delivers "process-desktop-event" messages; the
//                   sender of its requests;
//   EventsProvider  Events with a table of event names, for which consumers
//                   subscribe and unsubscribe, and the maker of action tasks
//                   (Request);
//   EventListener   told of registrations; EventConsumer adds observers;
//   EventObserver   told of events.
//
// Every request is recorded under its message id before its envelope can
// reach the transport, so an acknowledgement processed at once finds it:
// the sender hands the virtual Send a RequestRecorder, which the connection
// tells the id as it sends. A request that is not sent takes no id and
// records nothing: its task completes with ACK_IGNORED and sequence 0, a
// subscription answers false, SendWithAck answers 0. When the connection
// ends (CLOSED or ERROR) and when the provider is destroyed, every task and
// waiter still waiting for an acknowledgement completes with ACK_FAILURE
// and an empty payload, and tuples move on.
//
//   Window window(&connection, uuid, name);   // an EventsProvider
//   Task task;
//   window.Request(task, "restore-window", Payload());   // not sent yet
//   task.Async();                                         // sent now
//
// Locking: one lock per provider (Lock) guards its tables. Entries are
// taken out under it and the handlers, tasks, parents, consumers and
// observers are called after it is left, so every callback may send,
// subscribe, unsubscribe, run tasks or release them. The consumer's
// observer set has a lock of its own.
//
// Joining the connection. A receive step (on the listen thread, or on a
// caller that polls) may reach a provider only while it is whole, so the
// constructors here only remember the connection and join nothing: a class
// derived from these joins at the end of its constructor and leaves at the
// start of its destructor (Attach, Detach), and nothing derives from it
// after that. Window, Application, System and Notification do so and are
// final; a provider of one's own does the same:
//
//   class Tray final : public EventsProvider {
//   public:
//     explicit Tray(Desktop::Connection* connection) : EventsProvider(connection) {
//       ...                  // everything its calls read is made first
//       Attach();
//     }
//     ~Tray() override { Detach(); }
//     ...
//   };
//
// A provider that never attaches hears nothing: its requests are sent, but
// no acknowledgement, event or end of the connection reaches it. Attach
// and Detach wait for a receive step on another thread to end, so providers
// may come and go while the listen thread runs; once Detach has returned,
// no step is inside the provider. ~Events detaches too, but only as a
// backstop: by then the derived parts are gone.

#include "corvane/ack.h"
#include "corvane/connection.h"
#include "corvane/message.h"
#include "corvane/task.h"

#include "sorrel/platform/critical.h"
#include "sorrel/structure/map.h"
#include "sorrel/structure/set.h"
#include "sorrel/system/string.h"

#include <cstdint>

namespace Corvane::Desktop {

class Event {
public:
  // "window", "application", "system" or "notification".
  Sorrel::System::String Topic;
  // The event's name in its provider's table (for example "minimized").
  Sorrel::System::String Type;
  // The application's uuid; empty where the provider has none.
  Sorrel::System::String Uuid;
  // The window's name; empty where the provider has none.
  Sorrel::System::String Name;

  Event() = default;
  Event(const Sorrel::System::String& topic, const Sorrel::System::String& type,
        const Sorrel::System::String& uuid, const Sorrel::System::String& name)
      : Topic(topic), Type(type), Uuid(uuid), Name(name) {}

  // "{topic,type,uuid,name}".
  Sorrel::System::String Key() const;
  // The key of the four texts, without an Event made of them.
  static Sorrel::System::String Key(const Sorrel::System::Sequence& topic,
                                    const Sorrel::System::Sequence& type,
                                    const Sorrel::System::Sequence& uuid,
                                    const Sorrel::System::Sequence& name);
};

class EventObserver {
public:
  virtual ~EventObserver() = default;
  // An event arrived; the payload is the event's "payload" object as JSON,
  // valid during the call only. Nothing here.
  virtual void OnEvent(const Event& event, const Sorrel::System::Sequence& payload);
};

class EventListener {
public:
  virtual ~EventListener() = default;
  // The runtime acknowledged the subscription (or the unsubscription) of
  // the event, successfully or not. Nothing here.
  virtual void OnRegister(const Event& event);
  virtual void OnUnregister(const Event& event);
};

// Observers are not owned. AddObserver and RemoveObserver may be called from
// any thread, also from inside OnEvent; an observer removed during a
// delivery may still hear that one event.
class EventConsumer : public EventListener {
public:
  // True when the observer was not there yet.
  bool AddObserver(EventObserver* observer);
  // True when the observer was there.
  bool RemoveObserver(EventObserver* observer);
  // A copy of the observers, in set order.
  Sorrel::Structure::List<EventObserver*> Snapshot();

  Sorrel::Structure::Set<EventObserver*> Observers;

private:
  Sorrel::System::Critical Lock;
};

class Events : public MessageFilter, public AckHandler {
public:
  // No connection: registers nowhere, and sends nothing.
  Events();
  // Remembers the connection, which must outlive it; joins nothing (see
  // the top).
  explicit Events(Desktop::Connection* connection);
  // Leaves the filters when still there, then completes what still waits
  // (see the top) and frees the tables.
  ~Events() override;
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  // Completes the waiter, task or registration that an "ack" names, and
  // delivers "process-desktop-event" to the observers of the event's
  // consumers. 0 when the message was taken (ends the filter chain), 1 to
  // pass it on: any other action, an id this filter does not hold, an
  // event nobody observed, text that is no JSON object.
  int32_t OnMessage(Message& message) override;
  // The connection ended: what waits for an acknowledgement completes with
  // ACK_FAILURE.
  void OnEnd(int32_t status) override;

  // Sends the action with nothing recorded (see the form below).
  int32_t Send(const Sorrel::System::String& action, Payload& payload);
  // Sends the action through the connection, which writes the payload into
  // the envelope (Connection::Send) and tells the recorder (when given) the id it takes: the id, or 0 when
  // nothing was sent and no id was taken (no connection, a payload that
  // cannot be written, a connection that is not READY). Providers override
  // it to add their own members first, then call it; an override hides the
  // form above, so a provider says `using Events::Send;`.
  virtual int32_t Send(const Sorrel::System::String& action, Payload& payload,
                       RequestRecorder* recorder);
  // Sends the action with a waiter recorded under its id (handler,
  // ACK_PENDING | ACK_ACTION): the id, or 0 when nothing was sent and
  // nothing is recorded (the handler is not told then). The handler must
  // outlive the waiter: until it is told, or the provider goes.
  int32_t SendWithAck(const Sorrel::System::String& action, Payload& payload, AckHandler* handler);

  // A registration waiter completed: tells the key's consumers OnRegister
  // or OnUnregister; after an unsubscription the key's entries go first.
  void OnAck(Ack& ack, const Sorrel::System::Sequence& payload) override;

  Desktop::Connection* Connection = nullptr;

protected:
  // Joins the connection's filters, as the last step of the most-derived
  // constructor (see the top). Nothing without a connection, or when it
  // has joined already.
  void Attach();
  // Leaves the connection's filters, as the first step of the most-derived
  // destructor, once a receive step on another thread has ended. Nothing
  // without a connection, or when it is not there.
  void Detach();

  // Guards the tables below, for the subclasses' tables too.
  Sorrel::System::Critical Lock;

  Sorrel::Structure::Map<int64_t, AckWaiter> Waiters;
  Sorrel::Structure::Map<int64_t, Task> Requests;
  Sorrel::Structure::Map<int64_t, Task> Parents;
  Sorrel::Structure::Map<int64_t, Event> Registrations;
  // By event key, the registration waiters by message id.
  Sorrel::Structure::Map<Sorrel::System::String, Sorrel::Structure::Map<int64_t, AckWaiter>>
      RegistrationWaiters{Sorrel::System::COMPARE_EXACT};
  Sorrel::Structure::Map<Sorrel::System::String, Sorrel::Structure::Set<EventConsumer*>>
      Consumers{Sorrel::System::COMPARE_EXACT};

  // Completes every task and waiter still recorded with ACK_FAILURE.
  void Fail();

private:
  friend class TaskWaiterAction;
  // Sends an action task's request, recorded first (see the top). False when
  // nothing was sent; then nothing stays recorded.
  bool Dispatch(TaskWaiterAction& action, TaskWaiter* parent);

  int32_t OnAcknowledgement(Message& message);
  int32_t OnDesktopEvent(Message& message);
};

class EventsProvider : public Events {
public:
  EventsProvider() = default;
  // Remembers the connection; joins nothing (see Events).
  explicit EventsProvider(Desktop::Connection* connection) : Events(connection) {}
  // The actions it made that still exist lose their provider: run later,
  // they complete with ACK_IGNORED.
  ~EventsProvider() override;

  // The number of names in the event table.
  virtual int32_t EventCount() = 0;
  // The first entry equal to the name regardless of case, or -1.
  virtual int32_t EventIndex(const Sorrel::System::String& name) = 0;
  // The entry for 0 to EventCount - 1, else null.
  virtual const char* EventName(int32_t index) = 0;
  // Subscribe or Unsubscribe the consumer for the event at the index; an
  // index outside the table does nothing.
  virtual void Register(EventConsumer* consumer, int32_t index) = 0;
  virtual void Unregister(EventConsumer* consumer, int32_t index) = 0;

  // Sends "subscribe-to-desktop-event" for the event, its four texts set in
  // the payload, and records the consumer under the event's key. False when
  // there is no connection, when the key has a consumer already (one per
  // key until it is unsubscribed), or when nothing was sent (then nothing
  // stays recorded).
  bool Subscribe(const Event& event, Payload& payload, EventConsumer* consumer);
  // Sends "unsubscribe-to-desktop-event" for the event; the key's consumers
  // stay until the runtime acknowledges it. False when there is no
  // connection, no key is recorded at all, or nothing was sent. The consumer
  // is not used.
  bool Unsubscribe(const Event& event, Payload& payload, EventConsumer* consumer);

  // Makes the task of an action of this provider, into `task`: the new
  // action goes before `given` when that holds an action (a tuple of the
  // two), is appended to `given` when that holds a tuple (the result is
  // `given`), takes the handler of `given` when that is a plain waiter with
  // one; otherwise the result is the new action alone. Nothing is sent here.
  void Request(Task& task, const Sorrel::System::String& action, const Payload& payload,
               const Task& given);
  // The same with an empty payload.
  void Request(Task& task, const Sorrel::System::String& action, const Task& given);

private:
  friend class TaskWaiterAction;
  // An action that goes leaves the list of its provider.
  static void Forget(TaskWaiterAction& action);
  // Sends the action with the event's texts set in the payload, recording
  // the registration request of the event (kind ACK_REGISTER or
  // ACK_UNREGISTER) under its id as it goes; false, recording nothing, when
  // it was not sent.
  bool Enrol(const Event& event, Payload& payload, const char* action, int32_t kind);
  // The actions made by Request that still exist; under the link lock
  // shared by every provider and action.
  Sorrel::Structure::Set<TaskWaiterAction*> Actions;
};

} // namespace Corvane::Desktop
