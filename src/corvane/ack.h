#pragma once

// Acknowledgements: the record that follows one request from the moment it
// is sent until the runtime's "ack" naming its message id is processed.
//
//   Ack          the message id, a set of ACK_ flags and a stopwatch that
//                measures how long the answer took;
//   AckWaiter    a record together with the party to be told (its handler);
//   AckHandler   that party: one operation, OnAck;
//   AckCallback  a handler that calls a stored Callback.
//
//   AckCallback told(Callback<void, Ack&, const Sequence&>(&Printed));
//   AckWaiter waiter(&told, ACK_PENDING | ACK_ACTION, 7);
//   waiter.Complete(ACK_SUCCESS, payloadText);  // Printed(waiter, payloadText)
//   waiter.Print(out);
//   // ack: { code: ACK_PENDING|ACK_SUCCESS|ACK_ACTION, sequence: 7, timestamp: 0.25 }
//
// Records are plain values without locks; a record is completed on the
// thread that processes the incoming messages, and its handler runs there.
//
// Lending. A task waiter (task.h) that may outlive its handler holds it
// through an AckLease, never by its bare address: once the handler is
// withdrawn (its destruction withdraws it), no lease calls it again, so a
// handler may go whatever still waits to tell it. An AckWaiter's Handler is
// a bare pointer: that handler must outlive the waiter.

#include "sorrel/messaging/callback.h"
#include "sorrel/platform/monitor.h"
#include "sorrel/system/sequence.h"
#include "sorrel/system/string.h"
#include "sorrel/system/timer.h"

#include <atomic>
#include <cstdint>

namespace Corvane::Desktop {

// The state bits of a record. The C interface hands the raw set to callers,
// so the values are part of the interface.
enum AckFlag : int32_t {
  // Waiting for the acknowledgement; every new record starts with it.
  ACK_PENDING = 1,
  // Completed without being sent (no connection, or nothing to send).
  ACK_IGNORED = 2,
  // The acknowledgement reported success.
  ACK_SUCCESS = 4,
  // The acknowledgement reported failure (a missing or false "success").
  ACK_FAILURE = 8,
  // The record belongs to an action request.
  ACK_ACTION = 16,
  // The record belongs to a desktop event subscription.
  ACK_REGISTER = 32,
  // The record belongs to a desktop event unsubscription.
  ACK_UNREGISTER = 64,
};

class Ack {
public:
  // Runs from construction until the record completes; its elapsed
  // milliseconds are the record's timestamp.
  Sorrel::System::Timer Watch;
  // A set of AckFlag bits.
  int32_t Flags;
  // The message id of the request, sign-extended from 32 bits; 0 until the
  // request has been numbered.
  int64_t SequenceId;

  // Starts the stopwatch.
  Ack(int32_t flags, int64_t sequence);
  // Copies the stopwatch's stamps too, so a copy measures the same interval.
  Ack(const Ack&) = default;
  Ack& operator=(const Ack&) = default;
  virtual ~Ack() = default;

  // Replaces out with "ack: { code: <names>, sequence: <id>, timestamp:
  // <ms> }\n", the names of the set bits in bit order joined by "|" (empty
  // when none is set).
  void Print(Sorrel::System::String& out) const;
};

class AckHandler;

class AckWaiter : public Ack {
public:
  // Told when the record completes; not owned (it outlives the waiter).
  AckHandler* Handler;

  // Pending, unnumbered, with no handler.
  AckWaiter();
  AckWaiter(AckHandler* handler, int32_t flags, int64_t sequence);
  AckWaiter(const AckWaiter&) = default;
  AckWaiter& operator=(const AckWaiter&) = default;
  ~AckWaiter() override = default;

  // Adds a status above 0 to Flags (ACK_PENDING stays set: waiters of their
  // own clear it), stops the stopwatch and tells the handler, if any, with
  // the payload: the text of the acknowledgement's "payload" object, or
  // empty when the request completed without an answer.
  virtual void Complete(int32_t status, const Sorrel::System::Sequence& payload);
};

class AckLease;

class AckHandler {
public:
  AckHandler() = default;
  // A copy is lent to nobody.
  AckHandler(const AckHandler&) {}
  AckHandler& operator=(const AckHandler&) { return *this; }
  // Withdraws the handler. A handler whose OnAck may run on another thread
  // while it is destroyed withdraws first thing in its own destructor,
  // while its members are still there.
  virtual ~AckHandler();

  // Told that a record completed; the payload is valid during the call only.
  // Does nothing here.
  virtual void OnAck(Ack& ack, const Sorrel::System::Sequence& payload);

  // Ends every lease of the handler: no waiter calls it once this returns,
  // and a call of it running on another thread has returned by then (one
  // running on this thread, which withdraws it from inside OnAck, goes on).
  // Nothing when it was never lent.
  void Withdraw();

private:
  friend class AckLease;
  // Made by the first lease, and held until Withdraw.
  std::atomic<AckLease*> Lease{nullptr};
};

// What a waiter holds of a handler lent to it: the handler is told through
// it, until the handler withdraws. Counted: the handler holds one reference
// and every waiter that borrowed it another; the last release frees it.
// Safe from any thread.
class AckLease {
public:
  // A reference on the handler's lease, made on its first loan; null for a
  // null handler. The caller releases it.
  static AckLease* Of(AckHandler* handler);
  AckLease(const AckLease&) = delete;
  AckLease& operator=(const AckLease&) = delete;

  // One more reference; answers this lease.
  AckLease* Share();
  void Release();

  // Calls the handler's OnAck with the record and the payload, unless it
  // has withdrawn; answers whether it was called.
  bool Tell(Ack& ack, const Sorrel::System::Sequence& payload);

private:
  friend class AckHandler;
  explicit AckLease(AckHandler* handler) : Handler(handler) {}
  ~AckLease() = default;
  // The handler withdraws: see AckHandler::Withdraw.
  void End();

  // Guards Handler and Calls, and is what End waits on.
  Sorrel::System::Monitor Lock;
  // Null once withdrawn.
  AckHandler* Handler;
  // Calls of the handler under way, on any thread.
  int32_t Calls = 0;
  std::atomic<int32_t> References{1};
};

class AckCallback : public AckHandler {
public:
  using Function = Sorrel::Messaging::Callback<void, Ack&, const Sorrel::System::Sequence&>;

  // Called with the record and the payload when set.
  Function Call;

  // With an empty callback, which tells nobody.
  AckCallback() = default;
  explicit AckCallback(const Function& call) : Call(call) {}
  // Withdraws it before the callback goes.
  ~AckCallback() override;

  void OnAck(Ack& ack, const Sorrel::System::Sequence& payload) override;
};

} // namespace Corvane::Desktop
