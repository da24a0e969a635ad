#pragma once

// Connection: a socket and the address of its remote end, the base of the
// HTTP client and what an accepting server hands out.

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

namespace Sorrel::Network {

class Connection {
public:
  Connection() = default;
  // Copies take the socket's Mode, never its handle (see Socket).
  Connection(const Connection&) = default;
  Connection& operator=(const Connection&) = default;
  // Closes the socket.
  virtual ~Connection() = default;

  Network::Socket Socket;
  // The remote end; cleared until it is known.
  Network::Address Address;
};

} // namespace Sorrel::Network
