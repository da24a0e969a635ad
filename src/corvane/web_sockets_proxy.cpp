#include "corvane/web_sockets_proxy.h"

#include "corvane/redaction.h"

#include "sorrel/platform/thread.h"
#include "sorrel/structure/iterator.h"
#include "sorrel/system/console.h"

#include <libwebsockets.h>

#include <cstring>

namespace Corvane {

using Desktop::WebSockets;
using Sorrel::Structure::Iterand;
using Sorrel::System::CriticalLock;
using Sorrel::System::PrintOutput;
using Sorrel::System::String;
using Sorrel::System::Thread;

namespace {

int ProtocolCallback(lws* client, lws_callback_reasons reason, void*, void* in, size_t length) {
  return WebSocketsProxy::Protocol(client, reason, in, length);
}

const lws_protocols PROTOCOLS[] = {
    {"default", &ProtocolCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// The step's timer only has to end the service call it fires in.
void StepEnded(lws_sorted_usec_list_t*) {}

// The connection's address, full width, for the traffic lines.
unsigned long Address(const lws* client) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(client));
}

} // namespace

WebSocketsProxy::WebSocketsProxy() : Service(-1), Step(new lws_sorted_usec_list_t{}) {
  WebSockets::QuietLibraryLog();
}

WebSocketsProxy::~WebSocketsProxy() {
  Term();
  delete Step;
}

bool WebSocketsProxy::Init() {
  if (Context.load())
    Term();
  lws_context_creation_info info{};
  info.port = Port;
  info.iface = "127.0.0.1";
  info.protocols = PROTOCOLS;
  info.gid = -1;
  info.uid = -1;
  // With IPv6 on, libwebsockets listens on every interface whatever the
  // interface says. The server is made apart from its context because a
  // context that fails for its server leaks memory, while one that is
  // destroyed when its server fails does not.
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6 | LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
  info.user = this;
  lws_context* context = lws_create_context(&info);
  lws_vhost* server = context ? lws_create_vhost(context, &info) : nullptr;
  if (!server) {
    if (context)
      lws_context_destroy(context);
    SORREL_ERROR("WebSockets::Connect - creating libwebsocket context failed\n");
    return false;
  }
  Port = lws_get_vhost_listen_port(server);
  Context = context;
  return true;
}

bool WebSocketsProxy::Term() {
  Stop();
  lws_context* context = Context.load();
  if (context)
    lws_cancel_service(context);
  Join();
  if (!context)
    return true;
  // No thread serves the context now: this one may call into it.
  lws_sul_cancel(Step);
  Context = nullptr;
  lws_context_destroy(context);
  return true;
}

void WebSocketsProxy::Run(int32_t) {
  lws_context* context = Context.load();
  if (!context) {
    Thread::Sleep(STEP);
    return;
  }
  {
    CriticalLock hold(&ClientsLock);
    for (Iterand<Relays::Pair> pair = Clients.Forward(); pair; pair.Next()) {
      lws* const client = pair.Reference().Key.Value();
      Relay& relay = *pair.Reference().Value.Value().Pointer();
      if (relay.Transport.ReadCount() > 0)
        lws_callback_on_writable(client);
      if (relay.Paused)
        Forward(client, relay);
    }
  }
  // The service call sleeps until something happens, whatever time-out it
  // is given: the timer ends it.
  lws_sul_schedule(context, 0, Step, &StepEnded, STEP * LWS_US_PER_MS);
  lws_service(context, 0);
}

int WebSocketsProxy::Protocol(lws* client, int reason, void* in, size_t length) {
  if (!client)
    return 0;
  auto* self = static_cast<WebSocketsProxy*>(lws_context_user(lws_get_context(client)));
  if (!self)
    return -1;
  switch (reason) {
  case LWS_CALLBACK_ESTABLISHED:
    PrintOutput("established\n");
    return 0;
  case LWS_CALLBACK_CLOSED:
    PrintOutput("closed\n");
    self->State = STATE_CLOSED;
    self->Forget(client);
    return 0;
  case LWS_CALLBACK_RECEIVE:
    return self->Receive(client, in, length);
  case LWS_CALLBACK_SERVER_WRITEABLE:
    return self->Send(client);
  case LWS_CALLBACK_WSI_CREATE:
    PrintOutput("create\n");
    self->State = STATE_CREATED;
    return 0;
  case LWS_CALLBACK_WSI_DESTROY:
    PrintOutput("destroy\n");
    self->State = STATE_DESTROYED;
    self->Forget(client);
    return 0;
  default:
    return 0;
  }
}

int32_t WebSocketsProxy::ClientCount() {
  CriticalLock hold(&ClientsLock);
  return Clients.Count;
}

int32_t WebSocketsProxy::RelayCount() {
  CriticalLock hold(&ClientsLock);
  int32_t connected = 0;
  for (Iterand<Relays::Pair> pair = Clients.Forward(); pair; pair.Next()) {
    const WebSockets& transport = pair.Reference().Value.Value()->Transport;
    if (transport.IsConnected() && !WebSockets::IsEnded(transport.State()))
      ++connected;
  }
  return connected;
}

WebSocketsProxy::Relay& WebSocketsProxy::Entry(lws* client) {
  CriticalLock hold(&ClientsLock);
  Iterand<Relays::Pair> pair = Clients.Lookup(client);
  Sorrel::Generic::Strong<Relay*>& relay = pair.Reference().Value.Value();
  if (!relay)
    relay = new Relay();
  return *relay.Pointer();
}

void WebSocketsProxy::Forget(lws* client) {
  Iterand<Relays::Pair> removed;
  {
    CriticalLock hold(&ClientsLock);
    removed = Clients.Remove(client);
  }
  // The relay goes with the last hold of its entry, here: disconnecting
  // it waits for its thread, which is not done under the lock.
}

int WebSocketsProxy::Receive(lws* client, const void* bytes, size_t length) {
  Relay& relay = Entry(client);
  String& message = relay.Message;
  // The rest of the frame is announced with its first bytes: a message that
  // cannot fit is dropped before it is read on.
  const size_t announced = length + lws_remaining_packet_payload(client);
  if (announced > static_cast<size_t>(WebSockets::MESSAGE_LIMIT - message.Size)) {
    SORREL_ERROR("WebSocketsProxy::Protocol - Message over %d bytes discarded\n",
                 WebSockets::MESSAGE_LIMIT);
    message.Destroy();
    return -1;
  }
  if (message.Remaining() < static_cast<int>(announced))
    message.Reserve(static_cast<int>(announced));
  if (length > 0)
    message.Append(static_cast<const char*>(bytes), static_cast<int>(length));
  if (!lws_is_final_fragment(client) || lws_remaining_packet_payload(client) > 0)
    return 0;
  String text;
  text.Acquire(message);
  PrintOutput("proxy %08lX rx %d '%.*s'\n", Address(client), text.Size, text.Size,
              text.Data ? text.Data : "");
  WebSockets& transport = relay.Transport;
  if (!transport.IsConnected() || WebSockets::IsEnded(transport.State()))
    transport.Connect("127.0.0.1", RelayPort, 0);
  // Only queued: a relay that could not connect, or whose runtime reads
  // slowly, must not hold up this thread, which serves every client.
  relay.Held.Append(String()).Reference().Acquire(text);
  Forward(client, relay);
  return 0;
}

void WebSocketsProxy::Forward(lws* client, Relay& relay) {
  // Only this thread queues on the relay: the room it sees stays.
  WebSockets& transport = relay.Transport;
  while (relay.Held.Count > 0 && transport.WriteCount() < WebSockets::WriteLimit)
    transport.Write(relay.Held.RemoveAt(0).Reference(), 0);
  const bool full = relay.Held.Count > 0 || transport.WriteCount() >= WebSockets::WriteLimit;
  if (full == relay.Paused)
    return;
  relay.Paused = full;
  lws_rx_flow_control(client, full ? 0 : 1);
}

int WebSocketsProxy::Send(lws* client) {
  WebSockets* relay = nullptr;
  {
    CriticalLock hold(&ClientsLock);
    if (Iterand<Relays::Pair> pair = Clients.Select(client))
      relay = &pair.Reference().Value.Value()->Transport;
  }
  if (!relay)
    return 0;
  WebSockets& transport = *relay;
  String text;
  if (!transport.Read(text, 0))
    return 0;
  Frame.Resize(LWS_PRE + text.Size);
  if (text.Size > 0)
    std::memcpy(Frame.Data + LWS_PRE, text.Data, static_cast<size_t>(text.Size));
  const int written = lws_write(client, reinterpret_cast<unsigned char*>(Frame.Data) + LWS_PRE,
                                static_cast<size_t>(text.Size), LWS_WRITE_TEXT);
  // What the runtime sends may carry the authorisation token.
  const String shown = Desktop::Redaction::Of(text);
  PrintOutput("proxy %08lX wx %d '%.*s'\n", Address(client), text.Size, shown.Size,
              shown.Data ? shown.Data : "");
  if (written < text.Size) {
    SORREL_ERROR("WebSocketsProxy::Protocol - error %d writing to socket\n", written);
    return -1;
  }
  // One frame per callback: the next text waits for the next one.
  if (transport.ReadCount() > 0)
    lws_callback_on_writable(client);
  return 0;
}

} // namespace Corvane
