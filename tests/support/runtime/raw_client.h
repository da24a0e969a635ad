#pragma once

// A bare WebSocket client over libwebsockets, with a service thread of its
// own: the peer that tests the stand-in runtime without the adapter, and
// the reference the adapter's benchmark measures against.
//
// It connects to 127.0.0.1 with path "/", origin "origin" and sub-protocol
// "default", as the adapter does. Texts sent go out one message each, in
// order; texts received are recorded whole (fragments joined).
//
//   RawClient client;
//   ASSERT_TRUE(client.Connect(runtime.Port()));
//   client.Send(R"({"action":"x","messageId":1,"payload":{}})");
//   ASSERT_TRUE(client.WaitFor(Runtime::HasAction("ack")));
//
// Thread safety: every operation may be called from any thread, except that
// Connect is called once, before the others.

#include "support/runtime/endpoint.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace Corvane::Test {

class RawClient : public Endpoint {
public:
  RawClient() = default;
  // Closes the connection and stops the service thread.
  ~RawClient();

  // Connects and answers whether the WebSocket handshake succeeded within
  // the limit.
  bool Connect(int port, std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Queues one text: one frame, or with `fragment` above 0 one message in
  // fragments of at most that many bytes.
  void Send(std::string text, size_t fragment = 0);
  // True once the connection has ended (closed by either side, or failed).
  bool IsClosed() const;
  bool WaitForClose(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;

private:
  enum class Phase { IDLE, CONNECTING, OPEN, ENDED };

  int Handle(lws* wsi, int reason, void* in, size_t length) override;

  // Service thread only; Client is cleared by libwebsockets when the
  // connection goes.
  lws* Client = nullptr;
  Channel Traffic;
  // Under the record's lock.
  Phase State = Phase::IDLE;
};

} // namespace Corvane::Test
