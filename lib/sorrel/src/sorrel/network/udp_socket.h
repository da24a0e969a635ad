#pragma once

// UdpSocket: a Socket that holds a UDP socket from its construction and
// sends and receives datagrams, with broadcast and multicast options.
//
//   UdpSocket socket;
//   socket.Bind(Address("0.0.0.0", 5454));
//   socket.Broadcast(true);
//   socket.Send(Address("127.255.255.255", 5454), text.Data, text.Size);
//
// Several UdpSockets may bind one port (address reuse is on), and each
// receives every datagram broadcast to it. The datagram operations here
// neither read nor change State; they log failures and report them through
// their result, and the socket stays usable. Receive blocks until a datagram
// arrives when the socket blocks: wait with Select first to bound the wait.

#include "sorrel/network/address.h"
#include "sorrel/network/socket.h"

#include <cstdint>

namespace Sorrel::Network {

class UdpSocket : public Socket {
public:
  // A blocking UDP socket; a failed creation leaves it without a handle,
  // after Create's error lines.
  UdpSocket();

  using Socket::Receive;
  using Socket::Send;

  // Switches the sending of broadcasts on or off: the platform's result, 0
  // or -1; logs nothing.
  int Broadcast(bool on);
  // Sends one datagram to the address: the bytes sent or -1. A size over the
  // largest datagram logs "UdpSocket::Send - The message size exceeds the
  // allowable size for this protocol.\n" and is attempted all the same; a
  // result other than the size logs "UdpSocket::Send - Transmission
  // failed.\n". An empty datagram answers 0.
  int Send(const Address& to, const char* data, int size);
  // Receives one datagram into the buffer and fills the sender's address:
  // the bytes received or -1 after "UdpSocket::Receive - Transmission
  // failed.\n". A datagram longer than the size is a failure too, with the
  // last socket error EMSGSIZE: nothing is written past the buffer, the
  // datagram is gone, and the next one arrives whole.
  int Receive(Address& from, char* buffer, int size);

  // The time-to-live of multicast datagrams sent.
  void MulticastTimeToLive(uint8_t ttl);
  // Joins or leaves the multicast group of the dotted address on any
  // interface.
  void MulticastJoinGroup(const char* group);
  void MulticastLeaveGroup(const char* group);

private:
  // The membership option for the group; false when it was refused.
  bool Membership(int option, const char* group);
};

} // namespace Sorrel::Network
