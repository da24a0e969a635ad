/*
 * Opens one WebSocket connection and tracks it as a phase that callers on other threads can wait
 * for. Connect starts the service thread and posts the connection attempt to it; the callbacks in
 * Handle then move the phase to OPEN or ENDED under the record's lock, which wakes the waiting
 * caller. Send posts too, so the channel and the socket pointer are used on the service thread
 * alone.
 */
#include "support/runtime/raw_client.h"

#include <libwebsockets.h>

namespace Corvane::Test {

RawClient::~RawClient() { Stop(); }

bool RawClient::Connect(int port, std::chrono::milliseconds limit) {
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.gid = -1;
  info.uid = -1;
  // Set before the attempt is posted: the wait below ends on any phase but CONNECTING, so from
  // IDLE it would return at once.
  Locked([this] { State = Phase::CONNECTING; });
  if (!Start(info)) {
    Locked([this] { State = Phase::ENDED; });
    return false;
  }
  // Every call into the context but the cancel belongs on its service thread.
  Post([this, port] {
    lws_client_connect_info connect{};
    connect.context = ContextOf();
    connect.address = "127.0.0.1";
    connect.port = port;
    connect.path = "/";
    connect.host = "127.0.0.1";
    connect.origin = "origin";
    connect.protocol = "default";
    connect.ietf_version_or_minus_one = -1;
    connect.pwsi = &Client;
    if (!lws_client_connect_via_info(&connect))
      Locked([this] { State = Phase::ENDED; });
  });
  Await([this] { return State != Phase::CONNECTING; }, limit);
  bool open = false;
  // A limit that passed leaves CONNECTING and an early close leaves ENDED; both answer false.
  Locked([&] { open = State == Phase::OPEN; });
  return open;
}

void RawClient::Send(std::string text, size_t fragment) {
  Post([this, text = std::move(text), fragment]() mutable {
    if (Client)
      Traffic.Queue(Client, std::move(text), fragment);
  });
}

bool RawClient::IsClosed() const {
  bool ended = false;
  Locked([&] { ended = State == Phase::ENDED; });
  return ended;
}

bool RawClient::WaitForClose(std::chrono::milliseconds limit) const {
  return Await([this] { return State == Phase::ENDED; }, limit);
}

int RawClient::Handle(lws* wsi, int reason, void* in, size_t length) {
  switch (reason) {
  case LWS_CALLBACK_CLIENT_ESTABLISHED:
    Locked([this] { State = Phase::OPEN; });
    return 0;
  case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
  case LWS_CALLBACK_CLIENT_CLOSED:
    Locked([this] { State = Phase::ENDED; });
    return 0;
  case LWS_CALLBACK_CLIENT_RECEIVE: {
    std::string text;
    if (Traffic.Receive(wsi, in, length, text))
      Record(std::move(text));
    return 0;
  }
  case LWS_CALLBACK_CLIENT_WRITEABLE:
    return Traffic.Write(wsi);
  default:
    return 0;
  }
}

} // namespace Corvane::Test
