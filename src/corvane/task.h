#pragma once

// Tasks: the caller's grip on one or more requests to the runtime.
//
//   Task               a counted handle on a TaskWaiter, or empty;
//   TaskWaiter         a plain waiter: sends nothing, carries a handler;
//   TaskWaiterAction   one action with its payload, sent through the
//                      EventsProvider that made it (EventsProvider::Request);
//   TaskWaiterTuple    entries run one after the other, each once the one
//                      before it has completed.
//
//   Task task;
//   window.Restore(task);                // nothing is sent yet
//   task.Then(other).Sync();             // sends both in order, then waits
//   if (task.IsSuccess()) ... task.Result() ...
//
// A waiter completes exactly once per run: an action when its "ack" arrives,
// or at once with exactly ACK_IGNORED when nothing could be sent (no
// provider, no connection, or the connection sent nothing); with
// ACK_FAILURE and an empty payload when no answer can come any more (the
// connection ended, or its provider went). A tuple completes after its last
// entry: ACK_FAILURE when an entry failed, else ACK_SUCCESS when one
// succeeded, else ACK_IGNORED. Completion tells the handler, then the
// parent (a tuple the waiter is an entry of), and wakes every waiter for
// good: a Wait that starts later returns at once.
//
// Releasing the last reference of a waiter that was never run runs it, so a
// dropped task still sends its request; the provider keeps a sent action
// alive until its acknowledgement.
//
// Handlers. A waiter holds its handler through a lease (AckLease), which an
// action borrows from a plain waiter given to EventsProvider::Request: the
// handler may go while waiters that hold it still wait (its destruction
// withdraws it), and from then on none of them tells it anything. The
// AckWaiter part's Handler stays null.
//
// Thread safety: a Task handle belongs to one thread at a time; the waiter
// behind it may be shared, and its flags, result and entries are read and
// written under its own lock. Handlers and parents are told on the thread
// that completes the waiter (usually the connection's receive step), with
// no lock held, so they may send, run, chain or release tasks.

#include "corvane/ack.h"
#include "corvane/message.h"

#include "sorrel/platform/critical.h"
#include "sorrel/platform/wait_condition.h"
#include "sorrel/structure/list.h"
#include "sorrel/system/string.h"

#include <atomic>
#include <cstdint>

namespace Corvane::Desktop {

class Connection;
class EventsProvider;
class TaskWaiter;

// What a waiter is and how it was run.
enum TaskTrait : int32_t {
  TASK_HANDLER = 1, // a handler was given
  TASK_ACTION = 2,  // a TaskWaiterAction
  TASK_TUPLE = 4,   // a TaskWaiterTuple
  TASK_ASYNC = 8,   // run without a synchronous caller
  TASK_SYNC = 16,   // run by TaskWaiter::Sync
};

class Task {
public:
  // With a handler: a new plain waiter with that handler (flags
  // ACK_PENDING, sequence 0); with null: an empty task.
  explicit Task(AckHandler* handler = nullptr);
  // One more reference on the waiter (none for null).
  static Task Hold(TaskWaiter* waiter);
  Task(const Task& other);
  Task(Task&& other) noexcept;
  Task& operator=(const Task& other);
  Task& operator=(Task&& other) noexcept;
  // Releases the reference (which runs a waiter that was never run).
  ~Task();

  bool IsValid() const { return Waiter != nullptr; }
  // The waiter, or null; for callers that read its counts.
  TaskWaiter* Get() const { return Waiter; }

  // Makes this task a tuple that runs it and then `next`, and returns a copy
  // of it. A tuple gets `next` appended; any other waiter becomes the first
  // entry of a new tuple. An empty `next` changes nothing; an empty task
  // becomes a tuple of `next` alone. So a.Then(b).Then(c) runs a, b, c.
  Task Then(const Task& next);
  // Runs the waiter without waiting; returns a copy. Nothing when empty.
  Task Async();
  // Runs the waiter and waits for it (TaskWaiter::Sync); returns a copy.
  Task Sync();
  // TaskWaiter::Wait; false for an empty task.
  bool Wait(int32_t milliseconds);

  // ACK_PENDING, ACK_SUCCESS in the flags; false when empty.
  bool IsPending() const;
  bool IsSuccess() const;
  // The flags; 0 when empty.
  int32_t Flags() const;
  // Once complete: an action's acknowledgement payload text, a tuple's
  // results ({"<message id>":<flags>,...}); otherwise empty.
  Sorrel::System::String Result() const;

private:
  TaskWaiter* Waiter = nullptr;
};

// A plain waiter, and the base of the others. Heap-allocated and owned by
// the references held on it (Increment, Decrement): Task handles, the
// provider's tables, a tuple's entries.
class TaskWaiter : public AckWaiter, public AckHandler {
public:
  // No handler, ACK_PENDING, sequence 0.
  TaskWaiter();
  TaskWaiter(AckHandler* handler, int32_t flags, int64_t sequence);
  ~TaskWaiter() override;
  TaskWaiter(const TaskWaiter&) = delete;
  TaskWaiter& operator=(const TaskWaiter&) = delete;

  // References held (Task handles and table entries).
  std::atomic<int32_t> Ref{0};
  // Runs still owed: 0 for a plain waiter, 1 for a new action or tuple;
  // every run takes one (it may go below 0).
  std::atomic<int32_t> Pending{0};
  // TaskTrait bits.
  std::atomic<int32_t> Traits{0};
  // The provider that sends an action's request; null for plain waiters and
  // tuples, and once that provider is gone.
  std::atomic<EventsProvider*> Provider{nullptr};

  void Increment();
  // Releases a reference; the last one runs a waiter still owed a run, then
  // deletes it. Releasing with no reference held is an assertion failure.
  void Decrement();

  bool IsAction() const { return (Traits.load() & TASK_ACTION) != 0; }
  bool IsTuple() const { return (Traits.load() & TASK_TUPLE) != 0; }
  bool HasHandler() const { return (Traits.load() & TASK_HANDLER) != 0; }

  // Takes a lease of the handler, to be told on completion, and sets
  // TASK_HANDLER; set before the waiter runs. Null takes none.
  void Borrow(AckHandler* handler);
  // Shares the lease of the other waiter's handler, when it holds one.
  void Borrow(const TaskWaiter& lender);

  // Sets the message id of the request, under the lock.
  void SetSequence(int64_t sequence);
  // A copy of the record (flags, sequence, stopwatch), read under the lock.
  Ack Record() const;
  // The flags, read under the lock.
  int32_t State() const;

  // True when the time ran out with the waiter still pending, false once it
  // is complete (at once when it is); -1 waits without limit.
  bool Wait(int32_t milliseconds);
  // Runs the waiter with the parent and waits for it to complete, driving
  // the connection it is sent on by polling while no listen thread runs.
  // Called on that connection's receive thread, it runs the waiter without
  // waiting, after a warning line. With nothing to send on (no provider, or
  // a tuple without an action entry) it completes at once with ACK_IGNORED.
  void Sync(TaskWaiter* parent);

  // Clears ACK_PENDING, adds a positive status, tells the handler and wakes
  // the waiters. Plain waiters keep their stopwatch running.
  void Complete(int32_t status, const Sorrel::System::Sequence& payload) override;
  // Takes a run and completes with ACK_IGNORED: a plain waiter sends
  // nothing. The parent, when given, is told.
  virtual void Run(TaskWaiter* parent);
  // Told that an entry completed; nothing here (see TaskWaiterTuple).
  void OnAck(Ack& ack, const Sorrel::System::Sequence& payload) override;
  // The connection a synchronous run waits on: an action's provider's, the
  // first action entry's for a tuple; null when there is none.
  virtual Connection* Channel();
  // What Task::Result reads once complete: empty for a plain waiter.
  virtual Sorrel::System::String Outcome() const;

protected:
  // Takes a run and marks how the waiter was run.
  void Start();
  // Completes a waiter that sent nothing with exactly ACK_IGNORED and
  // sequence 0 (a tuple decides its own flags) and an empty payload, then
  // tells the parent.
  void Ignore(TaskWaiter* parent);
  // Tells the parent that this waiter completed with the payload.
  void Report(TaskWaiter* parent, const Sorrel::System::Sequence& payload);
  // Stores the outcome under the lock: clears ACK_PENDING, then `status`
  // above 0 is added, and `stop` stops the stopwatch.
  void Settle(int32_t status, bool stop);
  // Tells the handler (holding a reference meanwhile, since a handler may
  // release the last handle), then wakes every present and later waiter.
  void Finish(const Sorrel::System::Sequence& payload);
  // Guards Flags, the stopwatch and what the subclasses keep.
  mutable Sorrel::System::Critical Lock;

private:
  // Makes the lease (a reference of the caller's) the waiter's, with
  // TASK_HANDLER; nothing for null.
  void Keep(AckLease* lease);

  // Manual-reset, set once the waiter completes; made by the first wait
  // (or completion after one), under the lock.
  Sorrel::System::WaitCondition* Signal = nullptr;
  bool Done = false;
  // The lease of the handler, or null; a reference of this waiter's.
  AckLease* Loan = nullptr;
};

class TaskWaiterAction : public TaskWaiter {
public:
  // No handler, ACK_PENDING | ACK_ACTION, sequence 0.
  TaskWaiterAction();
  TaskWaiterAction(AckHandler* handler, int32_t flags, int64_t sequence);
  // Leaves its provider's list of actions.
  ~TaskWaiterAction() override;

  // The action name and the members to send; set before the first run.
  Sorrel::System::String Action;
  Payload Request;

  // The acknowledgement's payload once answered; read it through
  // Task::Result, which takes the lock.
  Payload Result;

  // Clears ACK_PENDING, adds the status, stops the stopwatch, keeps the
  // payload text as Result, tells the handler and wakes the waiters.
  void Complete(int32_t status, const Sorrel::System::Sequence& payload) override;
  // Sends the request through the provider, recorded under its message id
  // (with the parent, when given) before it can be answered. Without a
  // provider or connection, or when nothing was sent, completes at once
  // with exactly ACK_IGNORED and sequence 0, and tells the parent.
  void Run(TaskWaiter* parent) override;
  Connection* Channel() override;
  Sorrel::System::String Outcome() const override;
};

class TaskWaiterTuple : public TaskWaiter {
public:
  // No handler, ACK_PENDING, sequence 0.
  TaskWaiterTuple();
  TaskWaiterTuple(AckHandler* handler, int32_t flags, int64_t sequence);

  // Adds an entry at the end; an entry added while the tuple runs is run
  // in its turn.
  void Append(const Task& entry);
  // The number of entries.
  int32_t Count() const;

  // Starts the next entry with this tuple as its parent; once there is none,
  // completes and tells the parent given to the run.
  void Run(TaskWaiter* parent) override;
  // An entry completed: its flags join the tuple's, its flags are kept in
  // Results under its message id, and the next entry starts.
  void OnAck(Ack& ack, const Sorrel::System::Sequence& payload) override;
  // Decides the flags from the entries' (the status is not used): failure,
  // else success, else ignored, with the kind bits kept; stops the
  // stopwatch, tells the handler and wakes the waiters.
  void Complete(int32_t status, const Sorrel::System::Sequence& payload) override;

  // What follows is read and written under the lock.
  Sorrel::Structure::List<Task> Tasks;
  // The entry to run next.
  int32_t Index = 0;
  // One member per finished entry: its message id, its flags.
  Payload Results;
  // The waiter told when the tuple completes (the tuple this one is an
  // entry of); empty when it was run without a parent.
  Task ParentWaiter;

  Connection* Channel() override;
  Sorrel::System::String Outcome() const override;

private:
  // Runs entries until one is in flight or none is left. An entry that
  // completes at once, inside its run, only asks for another round.
  void Advance();

  bool Advancing = false;
  bool Again = false;
};

} // namespace Corvane::Desktop
