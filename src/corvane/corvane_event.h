#pragma once

// corvane_events and corvane_event: the handles behind the events family of
// the C interface (corvane/corvane.h), with the adapters that turn a
// provider's consumer and observer calls into the caller's C functions.
//
// A window or notification handle makes one corvane_events for its
// provider. Each event handle made on it is represented to the provider by
// one ConsumerAdapter (registrations and their outcome), and each observer
// function the handle adds by one ObserverAdapter of that consumer: two
// event handles that add one function each have an adapter of their own, so
// each hears its events with itself as the handle.
//
// The provider keeps pointers to the adapters, so they live as long as the
// corvane_events: destroying an event handle only retires its adapters
// (they call nobody from then on, and a new handle at the same address
// starts afresh), and destroying the corvane_events clears the source of
// the event handles still made on it, which then answer -1 or do nothing.
//
//   auto* events = new corvane_events(provider);  // any EventsProvider
//   ...                                           // corvane_event_* on it
//   delete provider;                              // first the provider,
//   delete events;                                // then its events handle
//
// The provider must be destroyed before its corvane_events, since it may
// still call the adapters until it is gone (its destruction waits for a
// receive step on another thread to end).
//
// Thread safety: one lock, shared by every events handle, guards the
// adapters' tables and the links between event handles and their events
// handle; the provider is called, and the caller's functions are called,
// with it left, so that they may call the events family again.

#include "corvane/corvane.h"
#include "corvane/events.h"

#include "sorrel/structure/list.h"
#include "sorrel/structure/map.h"
#include "sorrel/structure/set.h"

#include <atomic>
#include <cstdint>

struct corvane_events;

struct corvane_event {
  corvane_event(corvane_events* source, void* context) : Context(context), Source(source) {}

  void* const Context;
  // Null once the events handle is gone.
  std::atomic<corvane_events*> Source;
  std::atomic<corvane_event_listener_fn> Listener{nullptr};
};

class ObserverAdapter : public Corvane::Desktop::EventObserver {
public:
  ObserverAdapter(corvane_events* owner, corvane_event* target, corvane_event_observer_fn function)
      : Owner(owner), Target(target), Function(function) {}

  // Calls the function with the target, when there is one still.
  void OnEvent(const Corvane::Desktop::Event& event,
               const Sorrel::System::Sequence& payload) override;

  corvane_events* const Owner;
  // Null once the event handle is gone.
  std::atomic<corvane_event*> Target;
  const corvane_event_observer_fn Function;
};

class ConsumerAdapter : public Corvane::Desktop::EventConsumer {
public:
  ConsumerAdapter(corvane_events* owner, corvane_event* target) : Owner(owner), Target(target) {}
  // Deletes its observer adapters.
  ~ConsumerAdapter() override;

  // Call the target's listener with flag 0 or 1, when there is a target
  // with a listener still.
  void OnRegister(const Corvane::Desktop::Event& event) override;
  void OnUnregister(const Corvane::Desktop::Event& event) override;

  // The observer adapter of the function, made when absent (under the
  // events lock).
  ObserverAdapter* Adapter(corvane_event_observer_fn function);
  // The observer adapter of the function, or null (under the events lock).
  ObserverAdapter* Find(corvane_event_observer_fn function);
  // Clears the target of this adapter and of its observer adapters.
  void Retire();

  corvane_events* const Owner;
  // Null once the event handle is gone.
  std::atomic<corvane_event*> Target;

private:
  void Tell(const Corvane::Desktop::Event& event, int flag);

  // Owned; keyed by the function's address.
  Sorrel::Structure::Map<uintptr_t, ObserverAdapter*> Adapters;
};

struct corvane_events {
  // Not owned: the provider outlives nothing of this handle (see the top).
  explicit corvane_events(Corvane::Desktop::EventsProvider* provider) : Provider(provider) {}
  // Clears the source of every event handle made on it, and deletes the
  // adapters.
  ~corvane_events();
  corvane_events(const corvane_events&) = delete;
  corvane_events& operator=(const corvane_events&) = delete;

  Corvane::Desktop::EventsProvider* const Provider;

  // What follows is read and written under the shared events lock.

  // A new event handle on this events handle.
  corvane_event* Make(void* context);
  // Takes the event handle out: its adapters retire.
  void Forget(corvane_event* event);
  // The event handle's consumer adapter, made when absent.
  ConsumerAdapter* Consumer(corvane_event* event);
  // The event handle's consumer adapter, or null.
  ConsumerAdapter* FindConsumer(corvane_event* event);

private:
  // The live event handles made on it.
  Sorrel::Structure::Set<corvane_event*> Handles;
  // Owned: by live event handle, its adapter.
  Sorrel::Structure::Map<corvane_event*, ConsumerAdapter*> Consumers;
  // Owned: the adapters of event handles that are gone.
  Sorrel::Structure::List<ConsumerAdapter*> Retired;
};
