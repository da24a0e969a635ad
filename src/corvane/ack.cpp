#include "corvane/ack.h"

using Sorrel::System::MonitorLock;
using Sorrel::System::Sequence;
using Sorrel::System::String;

namespace Corvane::Desktop {

namespace {

// A call of a lent handler under way on this thread: the innermost one, and
// through Outer the ones it runs inside of.
struct Telling {
  const AckLease* Lease;
  const Telling* Outer;
};

thread_local const Telling* Told = nullptr;

struct FlagName {
  int32_t Flag;
  const char* Name;
};

// In bit order, which is the order Print writes them in.
constexpr FlagName FLAG_NAMES[] = {
    {ACK_PENDING, "ACK_PENDING"}, {ACK_IGNORED, "ACK_IGNORED"},   {ACK_SUCCESS, "ACK_SUCCESS"},
    {ACK_FAILURE, "ACK_FAILURE"}, {ACK_ACTION, "ACK_ACTION"},     {ACK_REGISTER, "ACK_REGISTER"},
    {ACK_UNREGISTER, "ACK_UNREGISTER"},
};

} // namespace

Ack::Ack(int32_t flags, int64_t sequence) : Flags(flags), SequenceId(sequence) {}

void Ack::Print(String& out) const {
  String code;
  for (const FlagName& name : FLAG_NAMES) {
    if ((Flags & name.Flag) == 0)
      continue;
    if (!code.IsEmpty())
      code.Append("|");
    code.Append(name.Name);
  }
  out.Format("ack: { code: %s, sequence: %lld, timestamp: %lg }\n", code.IsEmpty() ? "" : code.Data,
             static_cast<long long>(SequenceId), Watch.ElapsedMilliseconds());
}

AckWaiter::AckWaiter() : AckWaiter(nullptr, ACK_PENDING, 0) {}

AckWaiter::AckWaiter(AckHandler* handler, int32_t flags, int64_t sequence)
    : Ack(flags, sequence), Handler(handler) {}

void AckWaiter::Complete(int32_t status, const Sequence& payload) {
  if (status > 0)
    Flags |= status;
  Watch.Stop();
  if (Handler != nullptr)
    Handler->OnAck(*this, payload);
}

AckHandler::~AckHandler() { Withdraw(); }

void AckHandler::OnAck(Ack&, const Sequence&) {}

void AckHandler::Withdraw() {
  AckLease* const lease = Lease.exchange(nullptr);
  if (!lease)
    return;
  lease->End();
  lease->Release();
}

AckLease* AckLease::Of(AckHandler* handler) {
  if (!handler)
    return nullptr;
  AckLease* present = handler->Lease.load();
  if (!present) {
    auto* made = new AckLease(handler);
    if (handler->Lease.compare_exchange_strong(present, made))
      present = made;
    else
      delete made;
  }
  return present->Share();
}

AckLease* AckLease::Share() {
  References.fetch_add(1);
  return this;
}

void AckLease::Release() {
  if (References.fetch_sub(1) == 1)
    delete this;
}

bool AckLease::Tell(Ack& ack, const Sequence& payload) {
  AckHandler* handler = nullptr;
  {
    MonitorLock hold(&Lock);
    handler = Handler;
    if (!handler)
      return false;
    ++Calls;
  }
  Telling telling{this, Told};
  Told = &telling;
  handler->OnAck(ack, payload);
  Told = telling.Outer;
  MonitorLock hold(&Lock);
  --Calls;
  Lock.Notify();
  return true;
}

void AckLease::End() {
  // The calls under way on this thread are what withdraws the handler (from
  // inside OnAck): they go on once this returns, so they are not waited for.
  int32_t own = 0;
  for (const Telling* telling = Told; telling; telling = telling->Outer)
    own += telling->Lease == this ? 1 : 0;
  MonitorLock hold(&Lock);
  Handler = nullptr;
  Lock.Wait(-1, [&] { return Calls == own; });
}

AckCallback::~AckCallback() { Withdraw(); }

void AckCallback::OnAck(Ack& ack, const Sequence& payload) {
  if (Call.IsSet())
    Call.Call(ack, payload);
}

} // namespace Corvane::Desktop
