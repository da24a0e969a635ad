/*
 * Runs requests and carries their outcome back to handlers, parents and waiting threads. Async,
 * Sync or the last release of a handle leads to a waiter's Run, which uses up an owed run and then
 * dispatches through the provider, advances a tuple, or falls to Ignore. Complete settles the
 * flags before Finish tells the leased handler and sets the signal; Report then passes a copy of
 * the record to the parent tuple, whose OnAck moves on to the next entry. Handlers, parents and
 * entries are called only after the waiter's own lock is let go.
 */
#include "corvane/task.h"

#include "corvane/events.h"

#include "sorrel/system/console.h"

#include <utility>

namespace Corvane::Desktop {

using Sorrel::Structure::Iterand;
using Sorrel::System::CriticalLock;
using Sorrel::System::PrintOutput;
using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::System::WaitCondition;

namespace {

// How long a synchronous wait sleeps between looks at the connection.
constexpr int32_t SYNC_SLICE = 100;

// The line of a waiter made or deleted; what the error stream holds goes
// out with it, so that both streams read in order where they meet.
void Trace(const char* what, const void* waiter) {
  PrintOutput("TaskWaiter::TaskWaiter - %s: %08lx\n", what,
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(waiter)));
  Sorrel::System::FlushError();
}

} // namespace

// ---------------------------------------------------------------- Task

Task::Task(AckHandler* handler) {
  if (!handler)
    return;
  Waiter = new TaskWaiter(handler, ACK_PENDING, 0);
  Waiter->Increment();
}

Task Task::Hold(TaskWaiter* waiter) {
  Task task;
  task.Waiter = waiter;
  if (waiter)
    waiter->Increment();
  return task;
}

Task::Task(const Task& other) : Waiter(other.Waiter) {
  if (Waiter)
    Waiter->Increment();
}

Task::Task(Task&& other) noexcept : Waiter(std::exchange(other.Waiter, nullptr)) {}

Task& Task::operator=(const Task& other) {
  // The new reference is taken before the old one is dropped, so self-assignment cannot bring the
  // count to zero. The handle already holds its new waiter when Decrement runs, because that
  // release may run the old waiter and call a handler.
  if (other.Waiter)
    other.Waiter->Increment();
  TaskWaiter* const old = std::exchange(Waiter, other.Waiter);
  if (old)
    old->Decrement();
  return *this;
}

Task& Task::operator=(Task&& other) noexcept {
  if (this == &other)
    return *this;
  TaskWaiter* const old = std::exchange(Waiter, std::exchange(other.Waiter, nullptr));
  if (old)
    old->Decrement();
  return *this;
}

Task::~Task() {
  if (Waiter)
    Waiter->Decrement();
}

Task Task::Then(const Task& next) {
  if (!next.IsValid())
    return *this;
  // `next` may be this very handle, or hold this task's waiter.
  const Task entry = next;
  auto* tuple = Waiter && Waiter->IsTuple() ? static_cast<TaskWaiterTuple*>(Waiter) : nullptr;
  // A tuple given itself as `next` must not become its own entry, so it is wrapped in a new tuple
  // instead. Otherwise the same tuple grows: a.Then(b) makes [a, b], and .Then(c) on the returned
  // copy appends to that shared waiter.
  if (!tuple || entry.Waiter == Waiter) {
    auto* made = new TaskWaiterTuple();
    Task held = Hold(made);
    // The tuple takes its reference before the handle lets go of the old waiter below; the other
    // way round, the last release would run that waiter early.
    if (Waiter)
      made->Append(*this);
    *this = std::move(held);
    tuple = made;
  }
  tuple->Append(entry);
  return *this;
}

// Both run through a copy: a handler may release this very handle.
Task Task::Async() {
  const Task task = *this;
  if (task.Waiter)
    task.Waiter->Run(nullptr);
  return task;
}

Task Task::Sync() {
  const Task task = *this;
  if (task.Waiter)
    task.Waiter->Sync(nullptr);
  return task;
}

bool Task::Wait(int32_t milliseconds) { return Waiter ? Waiter->Wait(milliseconds) : false; }

bool Task::IsPending() const { return (Flags() & ACK_PENDING) != 0; }

bool Task::IsSuccess() const { return (Flags() & ACK_SUCCESS) != 0; }

int32_t Task::Flags() const { return Waiter ? Waiter->State() : 0; }

String Task::Result() const {
  if (!Waiter || (Waiter->State() & ACK_PENDING) != 0)
    return String();
  return Waiter->Outcome();
}

// ---------------------------------------------------------------- TaskWaiter

TaskWaiter::TaskWaiter() : TaskWaiter(nullptr, ACK_PENDING, 0) {}

TaskWaiter::TaskWaiter(AckHandler* handler, int32_t flags, int64_t sequence)
    : AckWaiter(nullptr, flags, sequence) {
  Borrow(handler);
  Trace("creating", this);
}

TaskWaiter::~TaskWaiter() {
  delete Signal;
  if (Loan)
    Loan->Release();
  Trace("deleting", this);
}

void TaskWaiter::Borrow(AckHandler* handler) { Keep(AckLease::Of(handler)); }

void TaskWaiter::Borrow(const TaskWaiter& lender) {
  AckLease* lease = nullptr;
  {
    // The lease is shared under the lender's lock, so it cannot be replaced and released in
    // between. Keep takes this waiter's lock only afterwards; the two locks are never held
    // together, so two waiters borrowing from each other cannot deadlock.
    CriticalLock hold(&lender.Lock);
    lease = lender.Loan ? lender.Loan->Share() : nullptr;
  }
  Keep(lease);
}

void TaskWaiter::Keep(AckLease* lease) {
  if (!lease)
    return;
  AckLease* former = nullptr;
  {
    CriticalLock hold(&Lock);
    former = std::exchange(Loan, lease);
    Traits |= TASK_HANDLER;
  }
  if (former)
    former->Release();
}

void TaskWaiter::Increment() { ++Ref; }

void TaskWaiter::Decrement() {
  SORREL_ASSERT_TEXT(Ref.load() > 0, "Ref > 0");
  int32_t left = --Ref;
  // A waiter never run gets its reference back for the length of Run: Ref goes 1, 0, 1, and
  // whoever keeps the waiter during Run raises it further. Run lowers Pending first, so a nested
  // release does not run it again. The result of the atomic decrement decides on deletion, so just
  // one releasing thread sees 0.
  if (left == 0 && Pending.load() >= 1) {
    ++Ref;
    Run(nullptr);
    left = --Ref;
  }
  if (left == 0)
    delete this;
}

void TaskWaiter::SetSequence(int64_t sequence) {
  CriticalLock hold(&Lock);
  SequenceId = sequence;
}

Ack TaskWaiter::Record() const {
  CriticalLock hold(&Lock);
  return Ack(*this);
}

int32_t TaskWaiter::State() const {
  CriticalLock hold(&Lock);
  return Flags;
}

bool TaskWaiter::Wait(int32_t milliseconds) {
  WaitCondition* signal = nullptr;
  {
    CriticalLock hold(&Lock);
    if (Done || (Flags & ACK_PENDING) == 0)
      return false;
    if (!Signal)
      Signal = new WaitCondition(true, false);
    // The signal is used after the lock is released, and the destructor deletes it, so the caller
    // must hold a reference for the whole wait.
    signal = Signal;
  }
  return signal->Wait(milliseconds);
}

void TaskWaiter::Sync(TaskWaiter* parent) {
  // Set before the run, since Start marks a waiter without this bit as TASK_ASYNC.
  Traits |= TASK_SYNC;
  Connection* const connection = Channel();
  if (!connection) {
    Start();
    Ignore(parent);
    return;
  }
  // The acknowledgement can only be processed by this very thread, after
  // it returns.
  if (connection->IsReceiving()) {
    SORREL_WARNING("TaskWaiter::Sync - called while receiving, not waiting for %08lx\n",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    Run(parent);
    return;
  }
  // A handler may release the last handle during the run, yet the loop below still needs the
  // waiter.
  const Task hold = Task::Hold(this);
  Run(parent);
  // Without a listen thread, this thread has to fetch the acknowledgement itself. One that arrives
  // 30 ms into a slice is picked up by the Poll after the 100 ms are over, and the next Wait then
  // returns false.
  while (Wait(SYNC_SLICE))
    if (!connection->IsListening())
      connection->Poll(0);
}

void TaskWaiter::Complete(int32_t status, const Sequence& payload) {
  Settle(status, false);
  Finish(payload);
}

void TaskWaiter::Run(TaskWaiter* parent) {
  Start();
  Ignore(parent);
}

void TaskWaiter::OnAck(Ack&, const Sequence&) {}

void TaskWaiter::Start() {
  --Pending;
  if ((Traits.load() & TASK_SYNC) == 0)
    Traits |= TASK_ASYNC;
}

void TaskWaiter::Ignore(TaskWaiter* parent) {
  const Task hold = Task::Hold(this);
  // Resetting the flags drops kind bits such as ACK_ACTION, so that Complete leaves exactly
  // ACK_IGNORED. A tuple keeps its flags because its own Complete derives the outcome from them.
  if (!IsTuple()) {
    CriticalLock guard(&Lock);
    Flags = ACK_PENDING;
    SequenceId = 0;
  }
  Complete(ACK_IGNORED, String());
  Report(parent, String());
}

void TaskWaiter::Report(TaskWaiter* parent, const Sequence& payload) {
  if (!parent)
    return;
  Ack record = Record();
  parent->OnAck(record, payload);
}

void TaskWaiter::Settle(int32_t status, bool stop) {
  CriticalLock hold(&Lock);
  Flags &= ~ACK_PENDING;
  // A negative status is not merged: -1 has every bit set and would bring ACK_PENDING back.
  if (status > 0)
    Flags |= status;
  if (stop)
    Watch.Stop();
}

void TaskWaiter::Finish(const Sequence& payload) {
  const Task hold = Task::Hold(this);
  AckLease* loan = nullptr;
  {
    CriticalLock guard(&Lock);
    loan = Loan;
  }
  if (loan)
    loan->Tell(*this, payload);
  // Declared after `hold`, so the lock is released before `hold` drops its reference, which may
  // delete the waiter and the lock with it. Done and Signal change under the lock Wait takes: a
  // wait either sees Done or has its signal set here.
  CriticalLock guard(&Lock);
  Done = true;
  if (Signal)
    Signal->Set();
}

Connection* TaskWaiter::Channel() { return nullptr; }

String TaskWaiter::Outcome() const { return String(); }

// ---------------------------------------------------------------- TaskWaiterAction

TaskWaiterAction::TaskWaiterAction() : TaskWaiterAction(nullptr, ACK_PENDING | ACK_ACTION, 0) {}

TaskWaiterAction::TaskWaiterAction(AckHandler* handler, int32_t flags, int64_t sequence)
    : TaskWaiter(handler, flags, sequence) {
  Traits |= TASK_ACTION;
  Pending = 1;
}

TaskWaiterAction::~TaskWaiterAction() { EventsProvider::Forget(*this); }

void TaskWaiterAction::Complete(int32_t status, const Sequence& payload) {
  {
    // Result is stored before Settle clears ACK_PENDING, because Task::Result reads it as soon as
    // that bit is gone.
    CriticalLock hold(&Lock);
    static_cast<String&>(Result) = payload;
  }
  Settle(status, true);
  // The handler is told the payload it was given, valid during the call,
  // not another copy of the one the task keeps.
  Finish(payload);
}

void TaskWaiterAction::Run(TaskWaiter* parent) {
  Start();
  EventsProvider* const provider = Provider.load();
  // Once Dispatch returns true, completion is the provider's business and the waiter is not
  // touched again here; completing it as well would tell the handler twice.
  if (provider && provider->Connection && provider->Dispatch(*this, parent))
    return;
  Ignore(parent);
}

String TaskWaiterAction::Outcome() const {
  CriticalLock hold(&Lock);
  return String(Result);
}

Connection* TaskWaiterAction::Channel() {
  EventsProvider* const provider = Provider.load();
  return provider ? provider->Connection : nullptr;
}

// ---------------------------------------------------------------- TaskWaiterTuple

TaskWaiterTuple::TaskWaiterTuple() : TaskWaiterTuple(nullptr, ACK_PENDING, 0) {}

TaskWaiterTuple::TaskWaiterTuple(AckHandler* handler, int32_t flags, int64_t sequence)
    : TaskWaiter(handler, flags, sequence) {
  Traits |= TASK_TUPLE;
  Pending = 1;
}

// The entry must be valid: Advance takes an empty one for the end of the list, and Channel calls
// through each entry without a check. Then filters empty tasks out.
void TaskWaiterTuple::Append(const Task& entry) {
  CriticalLock hold(&Lock);
  Tasks.Append(entry);
}

int32_t TaskWaiterTuple::Count() const {
  CriticalLock hold(&Lock);
  return Tasks.Count;
}

void TaskWaiterTuple::Run(TaskWaiter* parent) {
  Start();
  {
    CriticalLock hold(&Lock);
    ParentWaiter = Task::Hold(parent);
  }
  Advance();
}

void TaskWaiterTuple::OnAck(Ack& ack, const Sequence&) {
  const Task hold = Task::Hold(this);
  {
    CriticalLock guard(&Lock);
    Flags |= ack.Flags;
    Results.Set(Sorrel::System::Superstring::Format("%lld", static_cast<long long>(ack.SequenceId)),
                Value(static_cast<int>(ack.Flags)));
    // Index moves on only when an entry completes, so while one is in flight it still points at
    // that entry.
    ++Index;
  }
  Advance();
}

void TaskWaiterTuple::Advance() {
  {
    // Keeps entries that complete at once from nesting ever deeper. With two plain entries, the
    // first calls OnAck inside its Run, which makes Index 1 and only sets Again here; the outer
    // loop then runs the second, Index becomes 2, and the loop ends.
    CriticalLock hold(&Lock);
    if (Advancing) {
      Again = true;
      return;
    }
    Advancing = true;
  }
  for (;;) {
    Task entry;
    {
      CriticalLock hold(&Lock);
      Again = false;
      if (Index < Tasks.Count)
        entry = Tasks[Index];
    }
    if (!entry.IsValid())
      break;
    entry.Get()->Run(this);
    // Testing Again and clearing Advancing under one lock loses no acknowledgement from another
    // thread: it either sets Again in time or finds Advancing false and starts its own loop.
    CriticalLock hold(&Lock);
    if (!Again) {
      Advancing = false;
      return;
    }
  }
  String results;
  Task parent;
  {
    CriticalLock hold(&Lock);
    Advancing = false;
    Results.Construct();
    results = Results;
    // Moving the parent out breaks a reference cycle, since the parent's list holds this tuple,
    // and the local handle keeps the parent alive until Report is done.
    parent = std::move(ParentWaiter);
  }
  Complete(0, results);
  Report(parent.Get(), results);
}

void TaskWaiterTuple::Complete(int32_t, const Sequence& payload) {
  {
    CriticalLock hold(&Lock);
    // Rebuilding the flags also drops ACK_PENDING. Entries that ended with ACK_ACTION |
    // ACK_SUCCESS and ACK_ACTION | ACK_FAILURE give ACK_ACTION | ACK_FAILURE.
    const int32_t kinds = Flags & (ACK_ACTION | ACK_REGISTER | ACK_UNREGISTER);
    const int32_t outcome = (Flags & ACK_FAILURE)   ? ACK_FAILURE
                            : (Flags & ACK_SUCCESS) ? ACK_SUCCESS
                                                    : ACK_IGNORED;
    Flags = kinds | outcome;
    Watch.Stop();
  }
  Finish(payload);
}

String TaskWaiterTuple::Outcome() const {
  CriticalLock hold(&Lock);
  return String(Results);
}

Connection* TaskWaiterTuple::Channel() {
  Sorrel::Structure::List<Task> entries;
  {
    // The entries are copied so that their Channel calls, which take a nested tuple's own lock,
    // run without this one held.
    CriticalLock hold(&Lock);
    entries = Tasks;
  }
  for (Iterand<Task> entry = entries.Forward(); entry; entry.Next())
    if (Connection* connection = entry.Reference().Get()->Channel())
      return connection;
  return nullptr;
}

} // namespace Corvane::Desktop
