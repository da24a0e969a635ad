#pragma once

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

namespace Sorrel::Test {

// 127.0.0.1 at a port the system gave a socket and took back at once, so
// nothing listens there (unless another program takes it in between).
Network::Address ClosedPort();

// A TCP socket listening on 127.0.0.1 at a port the system chose.
struct LoopbackListener {
  LoopbackListener();

  Network::Socket Socket;
  // Where it listens.
  Network::Address Address;
};

// Two connected TCP sockets over loopback: Client connected by a blocking
// connect, Server accepted from Listener in the given mode.
struct LoopbackPair {
  explicit LoopbackPair(Network::SocketMode serverMode = Network::SOCKET_BLOCKING);

  LoopbackListener Listener;
  Network::Socket Client;
  Network::Socket Server;
};

} // namespace Sorrel::Test
