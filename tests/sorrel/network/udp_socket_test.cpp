/*
 * Sends real datagrams between UDP sockets over loopback and checks return values, received bytes
 * and logged errors. Receivers are bound first, at a port the system chooses, and senders then aim
 * at that port. Most reads go through a helper that waits for the socket to become readable, so a
 * lost datagram ends in a failed check and not in a hang. Expected failures run under a capture,
 * whose text is then searched for the message.
 */
#include "sorrel/network/udp_socket.h"

#include "support/console_capture.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

using namespace Sorrel::Network;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Contains;
using Sorrel::Test::ErrorCapture;

namespace {

// Receives one datagram that has arrived or arrives within seconds.
int ReceiveSoon(UdpSocket& socket, Address& from, char* buffer, int size) {
  // Whatever the wait or the read logs is captured and dropped, so callers judge by the return
  // value alone.
  ErrorCapture quiet;
  // A timeout gives -2, apart from the -1 of a failed Receive and the 0 of an empty datagram.
  if (!socket.Select(SELECT_READ, 5000))
    return -2;
  return socket.Receive(from, buffer, size);
}

// A bound socket at a port the system chose on the wildcard address.
uint16_t BindAnywhere(UdpSocket& socket) {
  // Port 0 leaves the choice to the system. LocalAddress then overwrites address, so the port
  // returned is the real one.
  Address address("0.0.0.0", 0);
  EXPECT_TRUE(socket.Bind(address));
  EXPECT_TRUE(socket.LocalAddress(address));
  return address.Port();
}

} // namespace

TEST(UdpSocket, ABroadcastReachesEverySocketOnItsPort) {
  UdpSocket first;
  UdpSocket second;
  const uint16_t port = BindAnywhere(first);
  // The first socket still holds the port, so this bind succeeds only when both sockets allow the
  // address to be shared.
  ASSERT_TRUE(second.Bind(Address("0.0.0.0", port))) << "address reuse";
  UdpSocket sender;
  const Address broadcast("127.255.255.255", port);
  {
    ErrorCapture capture;
    EXPECT_EQ(sender.Send(broadcast, "survey", 6), -1) << "broadcast is off";
    EXPECT_TRUE(Contains(capture.Text(), "UdpSocket::Send - Transmission failed.\n"));
  }
  EXPECT_EQ(sender.Broadcast(true), 0);
  EXPECT_EQ(sender.Send(broadcast, "survey", 6), 6);
  // The sender was not bound explicitly. The system gave it a port when it sent, so its address is
  // asked for only now.
  Address senderAddress;
  ASSERT_TRUE(sender.LocalAddress(senderAddress));
  for (UdpSocket* receiver : {&first, &second}) {
    // Zero-filled and longer than the six bytes sent, so the text ends in a NUL for the
    // comparison.
    char buffer[16] = {};
    Address from;
    EXPECT_EQ(ReceiveSoon(*receiver, from, buffer, sizeof(buffer)), 6);
    EXPECT_STREQ(buffer, "survey");
    EXPECT_EQ(from.Family, AF_INET);
    EXPECT_STREQ(from.Text(), "127.0.0.1");
    EXPECT_EQ(from.Port(), senderAddress.Port());
  }
  EXPECT_EQ(sender.Broadcast(false), 0);
  // Starts at -1 so that the 0 expected below must have been written by GetOption.
  int value = -1;
  int length = sizeof(value);
  EXPECT_EQ(sender.GetOption(SOL_SOCKET, SO_BROADCAST, &value, length), 0);
  EXPECT_EQ(value, 0);
}

TEST(UdpSocket, DatagramsOfNoBytesAndOfTooManyBytes) {
  UdpSocket receiver;
  const Address to("127.0.0.1", BindAnywhere(receiver));
  UdpSocket sender;
  const uint16_t state = sender.State;
  {
    ConsoleCounts counts;
    // UDP delivers a datagram without payload, so 0 here means success, not a closed connection.
    EXPECT_EQ(sender.Send(to, "", 0), 0);
    EXPECT_EQ(counts.Errors(), 0);
    char buffer[4];
    Address from;
    EXPECT_EQ(ReceiveSoon(receiver, from, buffer, sizeof(buffer)), 0) << "an empty datagram";
  }
  // An IPv4 datagram carries at most 65535 - 20 - 8 = 65507 bytes of payload, so 70000 cannot be
  // sent.
  const std::vector<char> large(70000, 'x');
  ErrorCapture capture;
  EXPECT_EQ(sender.Send(to, large.data(), int(large.size())), -1);
  const std::string& text = capture.Text();
  const size_t size = text.find(
      "UdpSocket::Send - The message size exceeds the allowable size for this protocol.\n");
  EXPECT_NE(size, std::string::npos);
  EXPECT_GT(text.find("UdpSocket::Send - Transmission failed.\n"), size);
  EXPECT_EQ(sender.State, state) << "datagrams leave the state alone";
}

// A datagram that does not fit is never taken for a whole one of the
// buffer's size: it fails, and the datagrams after it arrive whole.
TEST(UdpSocket, ADatagramLongerThanTheBufferFailsAndTheNextArrivesWhole) {
  UdpSocket receiver;
  const Address to("127.0.0.1", BindAnywhere(receiver));
  UdpSocket sender;
  // Three lengths against a buffer of 10 bytes: 20 is too long, 10 fits exactly and 5 leaves room.
  ASSERT_EQ(sender.Send(to, "twenty bytes, no end", 20), 20);
  ASSERT_EQ(sender.Send(to, "ten bytes!", 10), 10);
  ASSERT_EQ(sender.Send(to, "whole", 5), 5);

  // Larger than the 10 bytes Receive is told of, so a write beyond them would replace some "#".
  std::string area(32, '#');
  Address from;
  ASSERT_TRUE(receiver.Select(SELECT_READ, 5000));
  {
    ErrorCapture capture;
    EXPECT_EQ(receiver.Receive(from, area.data(), 10), -1);
    EXPECT_EQ(Socket::LastError(), EMSGSIZE);
    EXPECT_TRUE(Contains(capture.Text(), "UdpSocket::Receive - Transmission failed.\n"));
  }
  EXPECT_EQ(area.substr(10), std::string(22, '#')) << "nothing past the buffer";
  // The failed read used up the long datagram: this one starts at the next datagram, not at the
  // remaining ten bytes.
  EXPECT_EQ(ReceiveSoon(receiver, from, area.data(), 10), 10) << "one that just fits";
  EXPECT_EQ(area.substr(0, 10), "ten bytes!");
  EXPECT_EQ(ReceiveSoon(receiver, from, area.data(), 10), 5);
  EXPECT_EQ(area.substr(0, 5), "whole");
}

TEST(UdpSocket, FailuresAreLoggedAndTheSocketStaysUsable) {
  UdpSocket socket;
  socket.MulticastTimeToLive(4);
  unsigned char ttl = 0;
  int length = sizeof(ttl);
  EXPECT_EQ(socket.GetOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, length), 0);
  EXPECT_EQ(ttl, 4);
  {
    ErrorCapture capture;
    socket.MulticastJoinGroup("not a group");
    // This socket did not join the group, so the system refuses the leave.
    socket.MulticastLeaveGroup("239.1.2.3");
    EXPECT_TRUE(Contains(capture.Text(),
                         "UdpSocket::MulticastJoinGroup - Multicast join group failed.\n"));
    EXPECT_TRUE(Contains(capture.Text(),
                         "UdpSocket::MulticastLeaveGroup - Multicast leave group failed.\n"));
  }
  // From here on the calls work on a destroyed socket. Send already fails when it asks for the
  // largest message size, so its log line differs from Receive's.
  socket.Destroy();
  ErrorCapture capture;
  char buffer[4];
  Address from;
  EXPECT_EQ(socket.Receive(from, buffer, sizeof(buffer)), -1);
  EXPECT_EQ(socket.Send(from, "x", 1), -1);
  socket.MulticastTimeToLive(1);
  const std::string& text = capture.Text();
  EXPECT_TRUE(Contains(text, "UdpSocket::Receive - Transmission failed.\n"));
  EXPECT_TRUE(
      Contains(text, "UdpSocket::Send - Error whilst retrieving maximum message size.\n"));
  EXPECT_TRUE(Contains(
      text, "UdpSocket::MulticastTimeToLive - Multicast TTL could not be assigned.\n"));
}
