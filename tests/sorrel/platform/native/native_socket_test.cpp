/*
 * Runs the native socket calls against real loopback sockets, and the interface walk against both
 * a fixed list and the machine's own. Most socket tests get a port from Listening, connect a
 * client made by Stream and accept the other end. Failing calls return -1 and leave the reason in
 * NativeSocketLastError, which has to be read before another call can replace it. Handles are
 * closed by hand at the end of each test.
 */
#include "sorrel/platform/native/native_interfaces.h"
#include "sorrel/platform/native/native_socket.h"

#include "support/platform_interfaces.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using namespace Sorrel::Platform::Native;

namespace {

// Address and port are both held in network byte order. Port 0 asks the kernel to choose a free
// one at bind.
NativeSocketAddress Loopback(uint16_t port) {
  NativeSocketAddress address;
  address.Family = NativeFamilyInet;
  address.NetworkAddress = NativeAddressParse("127.0.0.1");
  address.NetworkPort = NativeHostToNetwork16(port);
  return address;
}

int Stream(bool nonBlocking = false) {
  return NativeSocketCreate(NativeFamilyInet, NativeTypeStream, NativeProtocolTcp, nonBlocking);
}

// Close-on-exec is a descriptor flag, read with F_GETFD, while non-blocking is a status flag, read
// with F_GETFL; the two sets must not be mixed.
bool CloseOnExec(int handle) { return (fcntl(handle, F_GETFD) & FD_CLOEXEC) != 0; }
bool NonBlocking(int handle) { return (fcntl(handle, F_GETFL) & O_NONBLOCK) != 0; }

// A listening socket on loopback; its address in `address`.
int Listening(NativeSocketAddress& address) {
  const int listener = Stream();
  address = Loopback(0);
  EXPECT_EQ(NativeSocketBind(listener, address), 0);
  EXPECT_EQ(NativeSocketListen(listener, 5), 0);
  // The bind was to port 0, so the address is read back to learn the port that clients must
  // connect to.
  EXPECT_EQ(NativeSocketLocalAddress(listener, address), 0);
  return listener;
}

} // namespace

TEST(NativeSocket, HandlesAreCloseOnExecAndAcceptedOnesTakeTheModeAsked) {
  NativeSocketAddress address;
  const int listener = Listening(address);
  const int client = Stream();
  // A blocking connect succeeds before the accept, because the kernel completes the connection in
  // the listener's backlog. One thread can therefore play both ends.
  ASSERT_EQ(NativeSocketConnect(client, address), 0);
  NativeSocketAddress peer;
  const int accepted = NativeSocketAccept(listener, &peer, true);
  ASSERT_GE(accepted, 0);
  for (int handle : {listener, client, accepted})
    EXPECT_TRUE(CloseOnExec(handle)) << handle;
  EXPECT_FALSE(NonBlocking(listener));
  EXPECT_TRUE(NonBlocking(accepted)) << "not inherited from the listener";
  // Nothing here sets the option, so reading 1 over this 0 shows that the socket was created with
  // address reuse on.
  int reuse = 0;
  int length = sizeof(reuse);
  EXPECT_EQ(NativeSocketGetOption(client, NativeLevelSocket, NativeOptionReuseAddress, &reuse,
                                  length),
            0);
  EXPECT_EQ(reuse, 1);

  char byte = 0;
  // The client has sent nothing, so a non-blocking receive fails at once instead of waiting.
  EXPECT_EQ(NativeSocketReceive(accepted, &byte, 1), -1);
  EXPECT_TRUE(NativeSocketWouldBlock(NativeSocketLastError()));
  EXPECT_EQ(NativeSocketSetNonBlocking(accepted, false), 0);
  EXPECT_FALSE(NonBlocking(accepted));
  for (int handle : {listener, client, accepted})
    EXPECT_EQ(NativeSocketClose(handle), 0);
}

TEST(NativeSocket, WaitsAnswerInTheTermsOfSelect) {
  NativeSocketAddress address;
  const int listener = Listening(address);
  const int client = Stream();
  ASSERT_EQ(NativeSocketConnect(client, address), 0);
  const int accepted = NativeSocketAccept(listener, nullptr, false);
  ASSERT_GE(accepted, 0);

  NativeSocketWaiting waiting;
  waiting.Handle = accepted;
  // Two conditions are asked for but only the read comes true, so Ready must hold that bit alone.
  waiting.Wanted = NativeWaitRead | NativeWaitExcept;
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 0), 0) << "nothing to read yet";
  EXPECT_EQ(NativeSocketSend(client, "x", 1), 1);
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 2000), 1);
  EXPECT_EQ(waiting.Ready, NativeWaitRead);

  EXPECT_EQ(NativeSocketWait(&waiting, 1, -2), -1) << "only -1 waits without limit";
  EXPECT_EQ(NativeSocketLastError(), EINVAL);
  // The array has a single entry, so the count must be refused before the entries are read.
  EXPECT_EQ(NativeSocketWait(&waiting, NativeSocketWaitLargest + 1, 0), -1);

  // The peer's end: readable (and the read says so), as select() reports it.
  EXPECT_EQ(NativeSocketClose(client), 0);
  waiting.Handle = accepted;
  waiting.Wanted = NativeWaitRead;
  char byte = 0;
  // Takes the "x" sent earlier. Only then does the next wait report the peer's end, for which the
  // receive answers 0.
  EXPECT_EQ(NativeSocketReceive(accepted, &byte, 1), 1);
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 2000), 1);
  EXPECT_EQ(NativeSocketReceive(accepted, &byte, 1), 0);

  EXPECT_EQ(NativeSocketClose(accepted), 0);
  waiting.Handle = accepted;
  // Nothing is opened after the close, so the handle's number is still unused and the wait fails
  // with EBADF.
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 0), -1) << "a closed handle";
  EXPECT_EQ(NativeSocketLastError(), EBADF);
  EXPECT_EQ(NativeSocketClose(listener), 0);
}

TEST(NativeSocketConcurrency, AWakeHandleIsReadableFromItsSignalUntilCleared) {
  // A wake handle lets one thread end another's wait: it becomes readable when signalled and is
  // waited on like a socket.
  const int wake = NativeSocketWakeCreate();
  ASSERT_GE(wake, 0);
  EXPECT_TRUE(CloseOnExec(wake));
  EXPECT_TRUE(NonBlocking(wake));
  NativeSocketWaiting waiting;
  waiting.Handle = wake;
  waiting.Wanted = NativeWaitRead;
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 0), 0);
  EXPECT_EQ(NativeSocketWakeClear(wake), 0) << "clearing an unsignalled handle";

  // Signals given before the wait are kept for it, however many.
  EXPECT_EQ(NativeSocketWakeSignal(wake), 0);
  EXPECT_EQ(NativeSocketWakeSignal(wake), 0);
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 0), 1);
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 0), 1) << "a wait does not clear it";
  EXPECT_EQ(NativeSocketWakeClear(wake), 0);
  EXPECT_EQ(NativeSocketWait(&waiting, 1, 0), 0);

  // A signal from another thread ends a wait without limit.
  std::thread signaller([wake] { EXPECT_EQ(NativeSocketWakeSignal(wake), 0); });
  // Whether the signal comes before or during this wait, it returns 1, since an early signal is
  // kept.
  EXPECT_EQ(NativeSocketWait(&waiting, 1, -1), 1);
  // Joined before the close, so that the signaller is finished with the handle by then.
  signaller.join();
  EXPECT_EQ(NativeSocketClose(wake), 0);
  EXPECT_EQ(NativeSocketWakeSignal(wake), -1) << "a closed handle";
  EXPECT_EQ(NativeSocketLastError(), EBADF);
}

TEST(NativeSocket, ARefusedConnectInTheBackgroundLeavesItsErrorPending) {
  NativeSocketAddress address;
  const int listener = Listening(address);
  // Closing the listener leaves a port that was just free and that nobody listens on, so a connect
  // to it is refused.
  ASSERT_EQ(NativeSocketClose(listener), 0);
  const int client = Stream(true);
  if (NativeSocketConnect(client, address) == 0)
    FAIL() << "connected to a closed port";
  // A non-blocking connect may go on in the background. Its end shows as writability, whether it
  // succeeded or not, and only the pending error tells which.
  if (NativeSocketInProgress(NativeSocketLastError())) {
    NativeSocketWaiting waiting;
    waiting.Handle = client;
    waiting.Wanted = NativeWaitWrite;
    ASSERT_EQ(NativeSocketWait(&waiting, 1, 5000), 1) << "the refusal ends the attempt";
    // Reading the pending error also clears it, so the second call answers 0.
    EXPECT_EQ(NativeSocketTakeError(client), ECONNREFUSED);
    EXPECT_EQ(NativeSocketTakeError(client), 0) << "taken";
  }
  EXPECT_EQ(NativeSocketLastError(), ECONNREFUSED);
  EXPECT_EQ(NativeSocketClose(client), 0);
}

TEST(NativeSocket, TheLargestDatagramIsAnsweredForDatagramSocketsAlone) {
  const int datagram =
      NativeSocketCreate(NativeFamilyInet, NativeTypeDatagram, NativeProtocolUdp, false);
  const int stream = Stream();
  uint32_t largest = 0;
  int length = sizeof(largest);
  EXPECT_EQ(NativeSocketGetOption(datagram, NativeLevelSocket, NativeOptionMaxMessageSize,
                                  &largest, length),
            0);
  // An IPv4 packet holds at most 65535 bytes; less 20 for the IP header and 8 for the UDP header,
  // 65507 remain for the data.
  EXPECT_EQ(largest, 65507u);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(NativeSocketGetOption(stream, NativeLevelSocket, NativeOptionMaxMessageSize,
                                  &largest, length),
            -1);
  EXPECT_EQ(NativeSocketLastError(), ENOPROTOOPT);
  EXPECT_EQ(NativeSocketClose(datagram), 0);
  EXPECT_EQ(NativeSocketClose(stream), 0);
  EXPECT_EQ(NativeSocketClose(stream), -1) << "closed already";
  EXPECT_EQ(NativeSocketLastError(), EBADF);
}

TEST(NativeSocket, AddressesAndTheirText) {
  EXPECT_EQ(NativeAddressParse("1.2.3.4"), NativeAddressParse("1.2.3.4"));
  EXPECT_EQ(NativeAddressParse("not an address"), NativeAddressNone);
  EXPECT_EQ(NativeAddressParse(nullptr), NativeAddressNone);
  char text[16];
  EXPECT_EQ(NativeAddressText(NativeAddressParse("127.1"), text, sizeof(text)), 9);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_EQ(NativeAddressText(0, text, 8), 0) << "too small a buffer";
  EXPECT_EQ(NativeNetworkToHost16(NativeHostToNetwork16(5454)), 5454);
  char message[8];
  // A buffer of 8 leaves room for 7 characters and the terminator.
  EXPECT_EQ(std::string(NativeSocketErrorText(ECONNREFUSED, message, sizeof(message))).size(), 7u)
      << "cut to the buffer";
}

namespace {

// Holds its own copies of what the walk showed for one interface, so it stays valid after the walk
// is closed.
struct Listed {
  std::string Name;
  std::vector<uint8_t> Hardware;
  std::vector<std::string> Addresses;
};

std::vector<Listed> Interfaces() {
  std::vector<Listed> listed;
  NativeInterfaceWalk walk;
  // A failed open gives an empty list and is not followed by a close.
  if (NativeInterfacesOpen(walk) != 0)
    return listed;
  while (NativeInterfacesNext(walk)) {
    Listed entry{walk.Name, {walk.Hardware, walk.Hardware + walk.HardwareLength}, {}};
    uint32_t address = 0;
    // The inner loop takes the current interface's addresses until there are no more, and only
    // then does the outer one step on.
    while (NativeInterfacesNextAddress(walk, address)) {
      // The longest dotted address has 15 characters, which with the terminator makes 16.
      char text[16];
      NativeAddressText(address, text, sizeof(text));
      entry.Addresses.push_back(text);
    }
    listed.push_back(entry);
  }
  NativeInterfacesClose(walk);
  return listed;
}

} // namespace

TEST(NativeSocket, InterfacesComeOnceByNameWithoutLoopback) {
  std::vector<Listed> listed;
  {
    // The fixed list holds while this object lives. The block ends it, so the later call to
    // Interfaces sees the real machine.
    Sorrel::Test::PlatformInterfaces fixed;
    listed = Interfaces();
  }
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].Name, "d0");
  EXPECT_EQ(listed[0].Hardware, (std::vector<uint8_t>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  // An interface with two addresses is one entry holding both, not two entries.
  EXPECT_EQ(listed[0].Addresses, (std::vector<std::string>{"10.1.2.3", "10.1.2.4"}));
  EXPECT_EQ(listed[1].Name, "d1");
  EXPECT_EQ(listed[1].Addresses, (std::vector<std::string>{"0.0.0.0"}));
  EXPECT_EQ(listed[2].Name, "t0");
  EXPECT_TRUE(listed[2].Hardware.empty());
  EXPECT_EQ(listed[2].Addresses, (std::vector<std::string>{"0.0.0.0"}));

  for (const Listed& entry : Interfaces())
    EXPECT_NE(entry.Name, "lo") << "the machine's own list";
}
