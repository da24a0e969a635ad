#pragma once

// SocketSet: a bounded set of socket handles to wait on, holding at most 63.
// SocketSelector: a listening socket and the sockets of its connections, in
// one set to wait for reading and one for writing.
//
// After SocketSelector::Select each set holds only the handles found ready
// for its direction, so Contains tells which are.

#include "sorrel/network/address.h"
#include "sorrel/network/connection.h"
#include "sorrel/network/socket.h"
#include "sorrel/structure/array.h"

#include <cstdint>

namespace Sorrel::Network {

class SocketSet {
public:
  // Appends the socket's handle. A set that holds more than 62 handles logs
  // "SocketSet::Append - The socket set is full.\n" and stays as it is; a
  // handle already held is not added again.
  void Append(const Socket& socket);
  // Removes the socket's handle, the later ones moving down a place; an
  // absent handle changes nothing. An empty set logs "SocketSet::Remove - The
  // socket set is empty.\n".
  void Remove(const Socket& socket);
  bool Contains(const Socket& socket) const;
  int Count() const { return static_cast<int>(Used); }
  void Clear() { Used = 0; }

  // Handles held at most: the room of the platform's set, one place of
  // which stays unused.
  static constexpr int Largest = 63;

private:
  friend class SocketSelector;

  bool Holds(int handle) const;

  uint32_t Used = 0;
  int Handles[Largest + 1] = {};
};

class SocketSelector {
public:
  // Created by Listen; owned and deleted with the selector.
  Socket* Listener = nullptr;
  SocketSet Reads;
  SocketSet Writes;
  // How long Select waits, in milliseconds: 0, only a test.
  int Wait = 0;
  // The connections whose sockets Prepare adds, owned by the caller.
  Structure::Array<Connection*> Connections;

  SocketSelector() = default;
  ~SocketSelector();
  SocketSelector(const SocketSelector&) = delete;
  SocketSelector& operator=(const SocketSelector&) = delete;

  // A new blocking Listener (an earlier one is deleted), bound to the
  // address and listening; the result of Listen.
  bool Listen(const Address& address);
  // Empties both sets, then adds the Listener and every connection's socket
  // to both; true.
  bool Prepare();
  // Waits up to Wait for the handles of Reads to become readable and those of
  // Writes writeable; true when any is. Each set then holds only the handles
  // ready in its direction (none after a failed wait).
  bool Select();
};

} // namespace Sorrel::Network
