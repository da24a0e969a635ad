#include "corvane/connection.h"

#include "corvane/message.h"

#include "sorrel/platform/thread.h"
#include "sorrel/system/console.h"
#include "sorrel/system/timer.h"

namespace Corvane::Desktop {

using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::System::CallbackThread;
using Sorrel::System::CriticalLock;
using Sorrel::System::String;
using Sorrel::System::Thread;
using Sorrel::System::Timer;
using Sorrel::System::WaitCondition;

namespace {

// Waits for the condition (true), the time or `stop` (false).
bool Await(WaitCondition* condition, WaitCondition* stop, int32_t milliseconds) {
  WaitCondition* const conditions[] = {condition, stop};
  return Sorrel::System::WaitForEvents(stop ? 2 : 1, conditions, false, milliseconds) == 0;
}

} // namespace

int32_t MessageFilter::OnMessage(Message&) { return 1; }

void ReadyGate::Close() {
  Lock.Enter();
  Owner.Acquire();
}

void ReadyGate::Open() {
  Owner.Release();
  Lock.Leave();
}

bool ReadyGate::Wait() {
  if (!Owner.IsOwned())
    return false;
  Lock.Enter();
  Lock.Leave();
  return true;
}

const char* Connection::StatusName(int32_t status) {
  static const char* const names[] = {"NONE", "CONNECT", "READY", "CLOSED", "ERROR"};
  return status >= NONE && status <= ERROR ? names[status] : nullptr;
}

Connection::Connection(const String& name, const String& host, int32_t port)
    : Name(name), Host(host.IsEmpty() ? String("127.0.0.1") : host), Port(port),
      ListenThread(&Listen, this) {}

Connection::~Connection() {
  Stop();
  Join();
  Transport.Disconnect();
}

void Connection::SetStatus(int32_t status) { Update(status); }

bool Connection::Update(int32_t status) {
  {
    CriticalLock hold(&StatusLock);
    if (StatusCode == status)
      return false;
    StatusCode = status;
    if (status == CONNECT) {
      Settled.Reset();
      Connecting.Set();
    } else {
      Connecting.Reset();
      Settled.Set();
    }
  }
  for (Iterand<ConnectionListener*> listener = Listeners.Forward(); listener; listener.Next())
    listener.Reference()->OnState(status);
  return true;
}

int32_t Connection::Number() {
  const uint64_t count = Counter.fetch_add(1) + 1;
  return static_cast<int32_t>(static_cast<uint32_t>(count));
}

int32_t Connection::Send(const String& action, const Payload& payload, int32_t milliseconds) {
  return Send(action, payload, milliseconds, Number());
}

int32_t Connection::Send(const String& action, const Payload& payload, int32_t milliseconds,
                         int32_t id) {
  Message envelope;
  if (!envelope.Construct(action, payload, id))
    return 0;
  AwaitSettled();
  if (Status() != READY)
    return 0;
  Transport.Write(envelope, milliseconds);
  for (Iterand<ConnectionListener*> listener = Listeners.Forward(); listener; listener.Next())
    listener.Reference()->OnWrite(envelope);
  return id;
}

void Connection::AwaitSettled() {
  while (Status() == CONNECT) {
    // The authorisation closes the gate once its thread runs.
    if (!Gate.IsClosed())
      Thread::Sleep(100);
    Gate.Wait();
  }
}

void Connection::Run(int32_t milliseconds) { Step(milliseconds, nullptr); }

void Connection::Poll(int32_t milliseconds) {
  int32_t idle = 0;
  if (!Polling.compare_exchange_strong(idle, 1))
    return;
  Run(milliseconds);
  Polling = 0;
}

void Connection::Step(int32_t milliseconds, WaitCondition* stop) {
  const Timer watch;
  for (;;) {
    List<String> texts;
    int32_t status = NONE;
    int32_t state = 0;
    {
      CriticalLock hold(&StatusLock);
      status = StatusCode;
      state = status == CONNECT ? Transport.State() : Transport.Take(texts);
    }
    for (Iterand<String> text = texts.Forward(); text; text.Next())
      Deliver(text.Reference());
    const bool ended = WebSockets::IsEnded(state);
    bool told = false;
    if (status != CONNECT && ended)
      told = Update(state == WebSockets::STATE_ERROR ? ERROR : CLOSED);
    if (texts.Count > 0 || told)
      return;

    const int32_t left = watch.Remaining(milliseconds);
    if (left == 0)
      return;
    bool woken = false;
    if (status == CONNECT)
      woken = Await(&Settled, stop, left);
    else if (ended)
      woken = Await(&Connecting, stop, left);
    else
      woken = Transport.Wait(left, stop);
    if (!woken)
      return;
  }
}

void Connection::Deliver(const String& text) {
  int32_t verdict = 1;
  for (Iterand<ConnectionListener*> listener = Listeners.Forward(); listener && verdict != 0;
       listener.Next())
    verdict &= listener.Reference()->OnRead(text);
  if (verdict == 0)
    return;
  Message message;
  if (!message.Construct(text)) {
    SORREL_ERROR("Connection::Run - Invalid message format: %.*s\n", text.Size,
                 text.Data ? text.Data : "");
    return;
  }
  for (Iterand<MessageFilter*> filter = Filters.Forward(); filter && verdict != 0; filter.Next())
    verdict &= filter.Reference()->OnMessage(message);
}

void Connection::Start() {
  if (Listening.load())
    return;
  // A stopped thread ends within its step; a CallbackThread runs once, so
  // every start makes a fresh one.
  ListenThread.Join();
  Stopping.Reset();
  Listening = true;
  ListenThread = CallbackThread(&Listen, this);
  ListenThread.Start();
}

void Connection::Stop() {
  Listening = false;
  Stopping.Set();
}

void Connection::Join() { ListenThread.Join(); }

void Connection::Listen(CallbackThread* thread) {
  auto* self = static_cast<Connection*>(thread->Context);
  while (self->Listening.load())
    self->Step(-1, &self->Stopping);
}

int32_t Connection::Receive(int32_t milliseconds) {
  AwaitSettled();
  if (Status() != READY)
    return 0;
  String text;
  if (!Transport.Read(text, milliseconds))
    return 0;
  Message message;
  message.Construct(text);
  for (Iterand<ConnectionListener*> listener = Listeners.Forward(); listener; listener.Next())
    listener.Reference()->OnRead(message);
  return 0;
}

} // namespace Corvane::Desktop
