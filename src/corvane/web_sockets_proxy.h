#pragma once

// WebSocketsProxy: a relay between WebSocket clients and the runtime, which
// prints the traffic so that it can be watched.
//
// The proxy listens as a WebSocket server (sub-protocol "default") on
// 127.0.0.1 at Port, IPv4 only. For every client it keeps a relay, a
// WebSockets transport of its own to 127.0.0.1 at RelayPort, where the
// runtime listens:
//
//   client --text--> proxy "rx" --relay--> runtime
//   client <--text-- proxy "wx" <--relay-- runtime
//
// Every text a client sends is printed ("proxy <connection> rx <length>
// '<text>'") and queued on its relay, without waiting: the relay is
// connected first when it is not (it never was, its connect failed, or the
// runtime closed it), and a text queued on a relay that could not connect
// goes out once the client's next text connects it. A client whose relay's
// write queue is full is not read until the queue has room again (a step
// looks), so a client that sends faster than the runtime reads is held
// back by its socket, and nothing it sent is dropped. Every text the relay
// receives is written to the client, one frame per writable callback, and
// printed ("... wx ..."). A message that reaches the proxy in pieces is
// joined first; one over WebSockets::MESSAGE_LIMIT is dropped with an error
// line and closes its client. The connection lines "create", "established",
// "closed" and "destroy" are printed too, all on the standard output. A wx
// line shows the authorisation token, which only the runtime sends, as
// "***" (see Redaction), with the length of the text as it was relayed.
//
// A client's relay lives as long as the client: when the client goes, its
// relay is disconnected and destroyed, with the texts it still held.
//
//   WebSocketsProxy proxy;
//   proxy.Port = 0;                 // an ephemeral port, read back after Init
//   if (proxy.Init()) {
//     proxy.Start();
//     ...
//     proxy.Term();                 // stops, joins, closes every client
//   }
//
// Each Run is one step of at most STEP milliseconds: it asks to write to
// each client whose relay holds received texts, then serves the server. A
// text from the runtime thus reaches its client within about one step, and
// a stop takes effect within one step.
//
// Thread safety: Init, Term, Port and RelayPort belong to the owner (set
// the ports before Init and Start); the server's callbacks and the clients'
// relays belong to the thread that runs Run. ClientCount and RelayCount may
// be read by any thread.

#include "corvane/service.h"
#include "corvane/web_sockets.h"

#include "sorrel/generic/holder.h"
#include "sorrel/platform/critical.h"
#include "sorrel/structure/list.h"
#include "sorrel/structure/map.h"
#include "sorrel/system/string.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct lws;
struct lws_context;
struct lws_sorted_usec_list;

namespace Corvane {

class WebSocketsProxy : public Service {
public:
  // What the server's callbacks last saw happen to a connection.
  enum : int32_t {
    STATE_CREATED = 1,
    STATE_DESTROYED = 2,
    STATE_CLOSED = 3,
  };

  // Where clients connect, and where the relays connect to, by default.
  static constexpr int32_t DEFAULT_PORT = 9696;
  static constexpr int32_t DEFAULT_RELAY_PORT = 9697;
  // The longest step of Run, in milliseconds.
  static constexpr int32_t STEP = 50;

  // Not listening, no clients; Timeout -1 (Run does not read it).
  WebSocketsProxy();
  // Term; then the clients' entries go.
  ~WebSocketsProxy() override;

  // Listens on 127.0.0.1 at Port (0: an ephemeral port, which Port then
  // holds). A proxy that listens already is terminated first. False, with an
  // error line, when the port cannot be listened on.
  bool Init() override;
  // Stops the service and waits for its thread, then closes the server and
  // every client, whose relays go with them. True; a second Term does
  // nothing.
  bool Term() override;
  // One step; the milliseconds are not read. Without a server, it waits
  // STEP milliseconds.
  void Run(int32_t milliseconds) override;

  // The clients that have an entry (a relay) now.
  int32_t ClientCount();
  // The clients whose relay is connected now: it connected and the runtime
  // has not closed it.
  int32_t RelayCount();

  // The server's libwebsockets callback, on the thread that serves it. 0,
  // or -1 to close the client.
  static int Protocol(lws* client, int reason, void* in, size_t length);

  // The port the server listens on.
  int32_t Port = DEFAULT_PORT;
  // The port on 127.0.0.1 the relays connect to.
  int32_t RelayPort = DEFAULT_RELAY_PORT;

private:
  // One client's entry: its relay, and the message it is sending while that
  // comes in pieces.
  struct Relay {
    Desktop::WebSockets Transport;
    Sorrel::System::String Message;
    // Set while the client is not read because Transport's write queue is
    // full; what came from it meanwhile waits in Held.
    bool Paused = false;
    Sorrel::Structure::List<Sorrel::System::String> Held;
  };
  using Relays = Sorrel::Structure::Map<lws*, Sorrel::Generic::Strong<Relay*>>;

  // The client's entry, made with an unconnected relay when it has none.
  Relay& Entry(lws* client);
  // Removes the client's entry, if it has one, disconnecting its relay.
  void Forget(lws* client);
  // The receive and writable callbacks of a client.
  int Receive(lws* client, const void* bytes, size_t length);
  // Queues the client's held texts on its relay while it has room, and
  // reads the client only while nothing is held and the queue has room.
  static void Forward(lws* client, Relay& relay);
  int Send(lws* client);

  // Written by the callbacks; nothing reads it.
  std::atomic<int32_t> State{0};
  // Made by Init, destroyed by Term once no thread serves it.
  std::atomic<lws_context*> Context{nullptr};
  // The timer that ends a step which nothing else ends; the proxy's own,
  // held by pointer since libwebsockets' type is not known here.
  lws_sorted_usec_list* Step;
  // Guards Clients, which only the thread that serves the server changes
  // (the owner while none does). That thread uses a relay without the lock:
  // the relay stays while its entry does, and goes once its entry has been
  // taken out.
  Sorrel::System::Critical ClientsLock;
  Relays Clients;
  // The frame being written to a client.
  Sorrel::System::String Frame;
};

} // namespace Corvane
