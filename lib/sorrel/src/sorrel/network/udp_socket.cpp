/*
 * Sends and receives single datagrams on a socket made at construction, and sets its broadcast and
 * multicast options. Send and Receive here call the platform directly with the handle: they take
 * no time-out, and a failure is logged but leaves the handle open, unlike the base class's
 * transfers.
 */
#include "sorrel/network/udp_socket.h"

#include "sorrel/platform/native/native_socket.h"
#include "sorrel/system/console.h"

namespace Sorrel::Network {

using namespace Platform::Native;

// Create is virtual, but during construction a further subclass's override is not reached.
UdpSocket::UdpSocket() { Create(NativeFamilyInet, NativeTypeDatagram, NativeProtocolUdp); }

int UdpSocket::Broadcast(bool on) {
  const int value = on ? 1 : 0;
  return SetOption(NativeLevelSocket, NativeOptionBroadcast, &value, sizeof(value));
}

int UdpSocket::Send(const Address& to, const char* data, int size) {
  uint32_t largest = 0;
  int length = sizeof(largest);
  // Both checks only log; the send is tried anyway and its own result decides what the caller
  // gets.
  if (GetOption(NativeLevelSocket, NativeOptionMaxMessageSize, &largest, length) != 0)
    SORREL_ERROR("UdpSocket::Send - Error whilst retrieving maximum message size.\n");
  else if (largest < static_cast<uint32_t>(size))
    SORREL_ERROR(
        "UdpSocket::Send - The message size exceeds the allowable size for this protocol.\n");
  const int sent = NativeSocketSendTo(Handle, data, size, to);
  if (sent != size)
    SORREL_ERROR("UdpSocket::Send - Transmission failed.\n");
  return sent;
}

int UdpSocket::Receive(Address& from, char* buffer, int size) {
  const int received = NativeSocketReceiveFrom(Handle, buffer, size, from);
  // 0 is no error: a datagram may be empty.
  if (received < 0)
    SORREL_ERROR("UdpSocket::Receive - Transmission failed.\n");
  return received;
}

void UdpSocket::MulticastTimeToLive(uint8_t ttl) {
  if (SetOption(NativeLevelIp, NativeOptionMulticastTtl, &ttl, sizeof(ttl)) < 0)
    SORREL_ERROR("UdpSocket::MulticastTimeToLive - Multicast TTL could not be assigned.\n");
}

void UdpSocket::MulticastJoinGroup(const char* group) {
  if (!Membership(NativeOptionAddMembership, group))
    SORREL_ERROR("UdpSocket::MulticastJoinGroup - Multicast join group failed.\n");
}

void UdpSocket::MulticastLeaveGroup(const char* group) {
  if (!Membership(NativeOptionDropMembership, group))
    SORREL_ERROR("UdpSocket::MulticastLeaveGroup - Multicast leave group failed.\n");
}

bool UdpSocket::Membership(int option, const char* group) {
  NativeMembership membership;
  membership.Group = NativeAddressParse(group);
  // 0 leaves the choice of interface to the system. Join and leave share this code, so a leave
  // names the same interface as its join.
  membership.Interface = 0;
  return SetOption(NativeLevelIp, option, &membership, sizeof(membership)) >= 0;
}

} // namespace Sorrel::Network
