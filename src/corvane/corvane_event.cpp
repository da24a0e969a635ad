/*
 * Carries a provider's event calls to the caller's C functions and keeps the tables that find the
 * adapter for each call. A C function goes from the event handle through Source to its
 * corvane_events, from there to the handle's ConsumerAdapter, and by function address to an
 * ObserverAdapter. Calls the other way take no lock: an adapter reads its atomic Target and stays
 * silent once Retire has cleared it. The methods of corvane_events from Make to FindConsumer, and
 * Adapter, Find and Retire, do not lock either; their callers must hold EventsLock.
 */
#include "corvane/corvane_event.h"

#include "sorrel/platform/critical.h"

using Corvane::Desktop::Event;
using Sorrel::Structure::Iterand;
using Sorrel::System::Critical;
using Sorrel::System::CriticalLock;
using Sorrel::System::Sequence;
using Sorrel::System::String;

namespace {

// Guards every events handle's tables and the Source links: a handle of
// one family and a handle of another may be destroyed on two threads.
Critical EventsLock;

// A String whose Data is null reaches the caller's functions as an empty text, not as a null
// pointer.
const char* Chars(const String& text) { return text.Data ? text.Data : ""; }

// The event handle's events handle, into `source`, and its consumer adapter,
// made when absent with `make`; null without an events handle. The provider
// is called with the lock left, since it may call the adapters at once.
ConsumerAdapter* Consumer(corvane_event* event, bool make, corvane_events*& source) {
  // The destructor of corvane_events clears Source under this same lock, so a source found here
  // still has its tables during the lookup.
  CriticalLock hold(&EventsLock);
  source = event->Source.load();
  if (!source)
    return nullptr;
  return make ? source->Consumer(event) : source->FindConsumer(event);
}

uintptr_t Address(corvane_event_observer_fn function) {
  return reinterpret_cast<uintptr_t>(function);
}

} // namespace

// ---------------------------------------------------------------- adapters

void ObserverAdapter::OnEvent(const Event& event, const Sequence& payload) {
  // Loaded once, so the test and the call use the same handle even if Retire clears Target in
  // between.
  corvane_event* const target = Target.load();
  if (!target || !Function)
    return;
  // The type goes out as the provider's index, the same number corvane_event_type answers for a
  // name. Without payload bytes the function gets an empty text, whatever Data holds.
  Function(target, Chars(event.Topic), Owner->Provider->EventIndex(event.Type), Chars(event.Uuid),
           Chars(event.Name), payload.Size > 0 ? payload.Data : "", payload.Size);
}

ConsumerAdapter::~ConsumerAdapter() {
  // The map holds plain pointers, so its own destruction would leave the adapters behind.
  for (Iterand<decltype(Adapters)::Pair> pair = Adapters.Forward(); pair; pair.Next())
    delete pair.Reference().Value.Value();
}

void ConsumerAdapter::OnRegister(const Event& event) { Tell(event, 0); }

void ConsumerAdapter::OnUnregister(const Event& event) { Tell(event, 1); }

void ConsumerAdapter::Tell(const Event& event, int flag) {
  // Target and Listener are each loaded once; a Retire or corvane_event_listen on another thread
  // affects the next call, not this one.
  corvane_event* const target = Target.load();
  corvane_event_listener_fn const listener = target ? target->Listener.load() : nullptr;
  if (listener)
    listener(target, Chars(event.Topic), Owner->Provider->EventIndex(event.Type),
             Chars(event.Uuid), Chars(event.Name), flag);
}

// One function has one adapter per consumer, so adding it twice yields the same pointer, and
// corvane_event_remove_observer can find that pointer again.
ObserverAdapter* ConsumerAdapter::Adapter(corvane_event_observer_fn function) {
  if (ObserverAdapter* found = Find(function))
    return found;
  auto* made = new ObserverAdapter(Owner, Target.load(), function);
  Adapters.Update(Address(function), made);
  return made;
}

ObserverAdapter* ConsumerAdapter::Find(corvane_event_observer_fn function) {
  Iterand<decltype(Adapters)::Pair> found = Adapters.Select(Address(function));
  return found ? found.Reference().Value.Value() : nullptr;
}

void ConsumerAdapter::Retire() {
  Target = nullptr;
  // Each observer adapter has a Target of its own; clearing only the consumer's would leave
  // OnEvent calling with a destroyed handle.
  for (Iterand<decltype(Adapters)::Pair> pair = Adapters.Forward(); pair; pair.Next())
    pair.Reference().Value.Value()->Target = nullptr;
}

// ---------------------------------------------------------------- corvane_events

corvane_events::~corvane_events() {
  CriticalLock hold(&EventsLock);
  // The event handles themselves are not deleted: they belong to the caller, who still has to pass
  // them to corvane_event_destroy.
  for (Iterand<corvane_event*> event = Handles.Forward(); event; event.Next())
    event.Reference()->Source = nullptr;
  for (Iterand<decltype(Consumers)::Pair> pair = Consumers.Forward(); pair; pair.Next())
    delete pair.Reference().Value.Value();
  // Forget moves an adapter from Consumers to Retired, so none is in both and none is deleted
  // twice.
  for (Iterand<ConsumerAdapter*> retired = Retired.Forward(); retired; retired.Next())
    delete retired.Reference();
}

corvane_event* corvane_events::Make(void* context) {
  auto* event = new corvane_event(this, context);
  Handles.Insert(event);
  return event;
}

void corvane_events::Forget(corvane_event* event) {
  Handles.Remove(event);
  Iterand<decltype(Consumers)::Pair> found = Consumers.Select(event);
  // A handle that never registered a type or added an observer has no adapter to retire.
  if (!found)
    return;
  ConsumerAdapter* const consumer = found.Reference().Value.Value();
  consumer->Retire();
  // Ownership passes to Retired here; the adapter is deleted in the destructor.
  Retired.Append(consumer);
  Consumers.Remove(event);
}

ConsumerAdapter* corvane_events::Consumer(corvane_event* event) {
  if (ConsumerAdapter* found = FindConsumer(event))
    return found;
  auto* made = new ConsumerAdapter(this, event);
  Consumers.Update(event, made);
  return made;
}

ConsumerAdapter* corvane_events::FindConsumer(corvane_event* event) {
  Iterand<decltype(Consumers)::Pair> found = Consumers.Select(event);
  return found ? found.Reference().Value.Value() : nullptr;
}

// ---------------------------------------------------------------- the C functions

extern "C" {

corvane_event* corvane_event_create(corvane_events* events, void* context) {
  if (!events)
    return nullptr;
  CriticalLock hold(&EventsLock);
  return events->Make(context);
}

void corvane_event_destroy(corvane_event* event) {
  if (!event)
    return;
  {
    CriticalLock hold(&EventsLock);
    // Forget also takes the handle out of Handles, so a later destructor of the events handle does
    // not write to a deleted event.
    if (corvane_events* source = event->Source.load())
      source->Forget(event);
  }
  // Comes after Forget, so an adapter that loads its Target from here on finds null.
  delete event;
}

void* corvane_event_context(corvane_event* event) { return event ? event->Context : nullptr; }

// Answers -1 without a handle, an events handle or a name; for an unknown name the answer is
// whatever EventIndex gives.
int corvane_event_type(corvane_event* event, const char* name) {
  corvane_events* const source = event ? event->Source.load() : nullptr;
  if (!source || !name)
    return -1;
  return source->Provider->EventIndex(String(name));
}

// A null function is stored too and silences Tell. The given handle is returned, null included.
corvane_event* corvane_event_listen(corvane_event* event, corvane_event_listener_fn function) {
  if (event)
    event->Listener = function;
  return event;
}

void corvane_event_register(corvane_event* event, int type) {
  corvane_events* source = nullptr;
  // Consumer sets `source` before it answers an adapter, so `source` is not null inside the
  // branch.
  if (ConsumerAdapter* consumer = event ? Consumer(event, true, source) : nullptr)
    source->Provider->Register(consumer, type);
}

void corvane_event_unregister(corvane_event* event, int type) {
  corvane_events* source = nullptr;
  // With `make` false, a handle without an adapter ends here: it has registered nothing that could
  // be taken back.
  if (ConsumerAdapter* consumer = event ? Consumer(event, false, source) : nullptr)
    source->Provider->Unregister(consumer, type);
}

void corvane_event_add_observer(corvane_event* event, corvane_event_observer_fn function) {
  if (!event || !function)
    return;
  CriticalLock hold(&EventsLock);
  if (corvane_events* source = event->Source.load()) {
    // The consumer adapter is made here if needed, so observers may be added before any type is
    // registered.
    ConsumerAdapter* const consumer = source->Consumer(event);
    consumer->AddObserver(consumer->Adapter(function));
  }
}

void corvane_event_remove_observer(corvane_event* event, corvane_event_observer_fn function) {
  if (!event || !function)
    return;
  CriticalLock hold(&EventsLock);
  corvane_events* const source = event->Source.load();
  ConsumerAdapter* const consumer = source ? source->FindConsumer(event) : nullptr;
  // Nothing is made for a function that was never added. The adapter stays in the consumer's table
  // after removal, and adding the function again uses the same one.
  if (ObserverAdapter* const observer = consumer ? consumer->Find(function) : nullptr)
    consumer->RemoveObserver(observer);
}

} // extern "C"
