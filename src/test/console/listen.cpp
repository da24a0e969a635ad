/*
 * Binds one listening socket and greets peers in a loop, each peer living for one pass.
 */
#include "test/console/listen.h"

#include "sorrel/network/address.h"
#include "sorrel/network/connection.h"
#include "sorrel/system/console.h"

using Sorrel::Network::Address;
using Sorrel::Network::Connection;
using Sorrel::System::PrintOutput;

namespace Corvane::Test {

void ListenTest() { ListenTest(9696, -1); }

void ListenTest(uint16_t port, int32_t connections) {
  Connection listener;
  listener.Socket.Bind(Address("127.0.0.1", port));
  // A failed accept prints nothing but still uses up a pass, so a limit of 2 can yield fewer than
  // two lines.
  for (int32_t accepted = 0; connections < 0 || accepted < connections; ++accepted) {
    if (!listener.Socket.Listen())
      break;
    Connection peer;
    if (listener.Socket.Accept(peer.Socket, peer.Address))
      PrintOutput("Connection from: %s\n", peer.Address.Text());
  }
}

} // namespace Corvane::Test
