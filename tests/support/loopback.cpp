#include "support/loopback.h"

#include <gtest/gtest.h>

namespace Sorrel::Test {

using Network::Address;

Address ClosedPort() {
  Network::Socket socket;
  Address address("127.0.0.1", 0);
  EXPECT_TRUE(socket.Bind(address));
  // Port 0 asked the system to choose; this reads back its choice.
  EXPECT_TRUE(socket.LocalAddress(address));
  return address;
}

LoopbackListener::LoopbackListener() : Address("127.0.0.1", 0) {
  EXPECT_TRUE(Socket.Bind(Address));
  EXPECT_TRUE(Socket.Listen());
  EXPECT_TRUE(Socket.LocalAddress(Address));
}

LoopbackPair::LoopbackPair(Network::SocketMode serverMode) : Server(serverMode) {
  EXPECT_TRUE(Client.Connect(Listener.Address));
  Address peer;
  EXPECT_TRUE(Listener.Socket.Accept(Server, peer));
}

} // namespace Sorrel::Test
