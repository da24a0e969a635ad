#pragma once

#include "sorrel/network/udp_socket.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace Sorrel::Test {

// A bare UDP socket on one of the survey's fixed ports, standing in for the
// other side of a survey: it hears every datagram broadcast to that port and
// broadcasts datagrams of its own on loopback. Every process on the machine
// bound to the port hears the same: hold the port lock (see MachineLock)
// while one is in use.
class SurveyPeer {
public:
  // Bound to the port on every interface, with address reuse and broadcast
  // on.
  explicit SurveyPeer(uint16_t port);

  bool IsBound() const { return Bound; }
  // Broadcasts the bytes to 127.255.255.255 at the port; true when all of
  // them went.
  bool Broadcast(uint16_t port, const std::string& datagram);
  // The next datagram heard within the limit (up to 64 KiB of it); none when
  // nothing comes.
  std::optional<std::string> Next(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
  Network::UdpSocket Socket;
  bool Bound = false;
};

} // namespace Sorrel::Test
