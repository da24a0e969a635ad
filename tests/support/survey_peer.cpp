/*
 * Sends and hears survey datagrams over one UDP socket, which the constructor prepares and Next
 * polls with a time limit before it reads.
 */
#include "support/survey_peer.h"

#include "support/console_capture.h"

#include <vector>

namespace Sorrel::Test {

using Network::Address;

SurveyPeer::SurveyPeer(uint16_t port) {
  // Binding is tried only once broadcasting is on; IsBound reports both.
  Bound = Socket.Broadcast(true) == 0 && Socket.Bind(Address("0.0.0.0", port));
}

bool SurveyPeer::Broadcast(uint16_t port, const std::string& datagram) {
  const int size = static_cast<int>(datagram.size());
  return Socket.Send(Address("127.255.255.255", port), datagram.data(), size) == size;
}

std::optional<std::string> SurveyPeer::Next(std::chrono::milliseconds limit) {
  {
    // A wait that ends without a datagram writes a time-out line.
    ErrorCapture quiet;
    if (!Socket.Select(Network::SELECT_READ, static_cast<int>(limit.count())))
      return std::nullopt;
  }
  // Larger than any UDP datagram over IPv4, so none is cut short.
  std::vector<char> buffer(65536);
  Address from;
  const int count = Socket.Receive(from, buffer.data(), static_cast<int>(buffer.size()));
  // An empty datagram has count 0 and yields an empty string, not none.
  if (count < 0)
    return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(count));
}

} // namespace Sorrel::Test
