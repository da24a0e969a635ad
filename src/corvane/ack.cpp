#include "corvane/ack.h"

using Sorrel::System::Sequence;
using Sorrel::System::String;

namespace Corvane::Desktop {

namespace {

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

void AckHandler::OnAck(Ack&, const Sequence&) {}

void AckCallback::OnAck(Ack& ack, const Sequence& payload) {
  if (Call.IsSet())
    Call.Call(ack, payload);
}

} // namespace Corvane::Desktop
