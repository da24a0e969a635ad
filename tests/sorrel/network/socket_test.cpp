/*
 * Pins down the behaviour of a stream socket over loopback connections, from connecting and
 * waiting to accepting, moving data and closing. Calls answer with a result and also leave flags
 * in State, which tell apart cases that share a result, such as no data yet and the peer's end.
 * Failures log lines that the tests capture from the console. A time of 0 does not wait, and -1
 * waits without limit.
 */
#include "sorrel/network/socket.h"

#include "sorrel/network/socket_watch.h"
#include "sorrel/network/udp_socket.h"
#include "sorrel/platform/native/native_socket.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/text.h"
#include "support/time_limit.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Sorrel::Network;
using Sorrel::Platform::Native::NativeSocketClose;
using Sorrel::Platform::Native::NativeSocketCreate;
using Sorrel::Test::ClosedPort;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Contains;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LoopbackListener;
using Sorrel::Test::LoopbackPair;

// The first attempt is refused because nobody listens on the port. A listener is then bound to
// that very address, and the second Connect must succeed on the kept handle and clear the failed
// flag.
TEST(Socket, ABlockingConnectToAClosedPortKeepsItsHandleForTheNextAttempt) {
  const Address closed = ClosedPort();
  Socket socket;
  {
    ErrorCapture capture;
    EXPECT_FALSE(socket.Connect(closed));
    EXPECT_TRUE(Contains(capture.Text(), "Socket::Connect - Could not connect to 127.0.0.1\n"));
  }
  EXPECT_TRUE(socket.State.Is(SOCKET_FAILED));
  EXPECT_FALSE(socket.IsConnected());
  ASSERT_TRUE(socket.IsCreated());
  const int handle = socket.Handle;

  Socket listener;
  ASSERT_TRUE(listener.Bind(closed));
  ASSERT_TRUE(listener.Listen());
  EXPECT_TRUE(socket.Connect(closed));
  EXPECT_EQ(socket.Handle, handle) << "the same handle";
  EXPECT_TRUE(socket.IsConnected());
  EXPECT_FALSE(socket.State.Is(SOCKET_FAILED));
}

TEST(Socket, ANonBlockingConnectEndsConnectedOrFailed) {
  LoopbackListener listener;
  Socket socket(SOCKET_NONBLOCKING);
  ASSERT_TRUE(socket.Connect(listener.Address));
  // A non-blocking connect returns true while the attempt may still be under way, so both states
  // are right here.
  EXPECT_TRUE(socket.State.Is(SOCKET_CONNECTING) || socket.State.Is(SOCKET_CONNECTED));
  // Waiting for writing is what ends the attempt and turns connecting into connected.
  socket.Select(SELECT_WRITE, 5000);
  EXPECT_TRUE(socket.IsConnected());
  EXPECT_FALSE(socket.State.Is(SOCKET_CONNECTING));

  // A refusal must not pass for a connection.
  Socket refused(SOCKET_NONBLOCKING);
  ErrorCapture capture;
  // The refusal may come at once, as false, or later, through Select. In the later case Select
  // returns true because the attempt ended, not because it succeeded, so callers must ask
  // IsConnected.
  if (refused.Connect(ClosedPort())) {
    EXPECT_TRUE(refused.State.Is(SOCKET_CONNECTING));
    EXPECT_TRUE(refused.Select(SELECT_WRITE, 5000)) << "the attempt ends within the time";
  }
  EXPECT_FALSE(refused.IsConnected());
  EXPECT_FALSE(refused.State.Is(SOCKET_CONNECTING));
  EXPECT_TRUE(refused.State.Is(SOCKET_FAILED));
  EXPECT_TRUE(Contains(capture.Text(), "Socket::Error\n"));
}

TEST(Socket, ABlockingSocketWaitsForItsConnectionUpToTheTime) {
  LoopbackListener listener;
  Socket socket(SOCKET_NONBLOCKING);
  ASSERT_TRUE(socket.Connect(listener.Address));
  // The mode changes while the attempt may still be under way. IsConnected with a time then waits
  // for its end by itself, with no Select before it.
  EXPECT_EQ(socket.SetMode(SOCKET_BLOCKING), 0);
  EXPECT_TRUE(socket.IsConnected(5000));
}

TEST(Socket, SelectWaitsForWhatItIsAsked) {
  LoopbackPair pair;
  {
    ErrorCapture capture;
    // No time is given and nothing was sent, so the default wait runs out, sets the timed-out flag
    // and logs it.
    EXPECT_FALSE(pair.Server.Select(SELECT_READ));
    EXPECT_TRUE(pair.Server.State.Is(SOCKET_TIMED_OUT));
    EXPECT_TRUE(Contains(capture.Text(), "Socket::Select - Timeout during select\n"));
  }
  EXPECT_EQ(pair.Client.Send("ping", 4, 1000), 4);
  // The data waits already, so even a wait without limit returns at once.
  EXPECT_TRUE(pair.Server.Select(SELECT_READ | SELECT_WRITE, -1));
  EXPECT_TRUE(pair.Server.State.Is(SOCKET_READABLE));
  EXPECT_TRUE(pair.Server.State.Is(SOCKET_WRITEABLE));
  EXPECT_TRUE(pair.Server.State.Is(SOCKET_TIMED_OUT)) << "a select leaves it";
  {
    ErrorCapture capture;
    // A negative time other than -1 is an error, not a wait. It sets the failed flag and drops the
    // readable one from the select before.
    EXPECT_FALSE(pair.Server.Select(SELECT_READ, -2)) << "only -1 waits without limit";
    EXPECT_TRUE(pair.Server.State.Is(SOCKET_FAILED));
    EXPECT_FALSE(pair.Server.State.Is(SOCKET_READABLE));
    EXPECT_TRUE(Contains(capture.Text(), "Socket::Select - Could not select socket\n"));
  }
  char buffer[8] = {};
  // Receive returns with the four bytes that are there and does not wait to fill all eight. The
  // zeroed rest ends the text.
  EXPECT_EQ(pair.Server.Receive(buffer, sizeof(buffer), 1000), 4);
  EXPECT_STREQ(buffer, "ping");
  EXPECT_FALSE(pair.Server.State.Is(SOCKET_FAILED | SOCKET_TIMED_OUT));

  Socket none;
  EXPECT_FALSE(none.Select(SELECT_READ, -1)) << "no handle, no wait";
}

TEST(Socket, AListenerBecomesAcceptableAndAcceptIntoAFreshSocketOnly) {
  LoopbackListener listener;
  Socket client;
  ASSERT_TRUE(client.Connect(listener.Address));
  EXPECT_TRUE(listener.Socket.Select(SELECT_READ, 5000));
  // On a listener, being ready to read means that a client waits, so the state says acceptable.
  EXPECT_TRUE(listener.Socket.State.Is(SOCKET_ACCEPTABLE));

  Socket created;
  ASSERT_TRUE(created.Create(2, 1, 6));
  Address peer;
  {
    ErrorCapture capture;
    // The destination must have no handle yet. The refusal happens without taking the client from
    // the queue, so the Accept below still gets it.
    EXPECT_FALSE(listener.Socket.Accept(created, peer));
    EXPECT_TRUE(
        Contains(capture.Text(), "Socket::Accept - Destination socket is already created.\n"));
  }
  // The accepted socket keeps the mode it was made with, though the listener was not set to
  // non-blocking.
  Socket accepted(SOCKET_NONBLOCKING);
  ASSERT_TRUE(listener.Socket.Accept(accepted, peer));
  EXPECT_FALSE(listener.Socket.State.Is(SOCKET_ACCEPTABLE));
  EXPECT_TRUE(accepted.IsConnected());
  EXPECT_TRUE(accepted.IsNonBlocking());
  char byte = 0;
  // The result 0 does not mean the end of the connection here; the socket stays created.
  EXPECT_EQ(accepted.Receive(&byte, 1, 0), 0) << "nothing yet, and no wait";
  EXPECT_TRUE(accepted.IsCreated());

  Address local;
  ASSERT_TRUE(client.LocalAddress(local));
  // The peer that Accept reports is the client's own local end, in address and port.
  EXPECT_EQ(peer.NetworkAddress, local.NetworkAddress);
  EXPECT_EQ(peer.Port(), local.Port());
  Address remote;
  ASSERT_TRUE(accepted.RemoteAddress(remote));
  EXPECT_EQ(remote.Port(), local.Port());

  ErrorCapture capture;
  Socket unbound;
  EXPECT_FALSE(unbound.Listen());
  Socket destination;
  // This socket has a handle but was never bound or set to listen, so accepting on it fails and
  // the destination gets no handle.
  EXPECT_FALSE(created.Accept(destination, peer));
  EXPECT_FALSE(destination.IsCreated());
  EXPECT_TRUE(Contains(capture.Text(), "Socket::Listen - Could not listen on socket.\n"));
  EXPECT_TRUE(Contains(
      capture.Text(),
      "Socket::Accept - Could not accept on socket that is not bound or listening.\n"));
}

TEST(Socket, ANonBlockingListenerWithNobodyWaitingAcceptsNothingQuietly) {
  LoopbackListener listener;
  EXPECT_EQ(listener.Socket.SetMode(SOCKET_NONBLOCKING), 0);
  Socket destination;
  Address peer;
  ConsoleCounts counts;
  // An empty queue is an ordinary answer in non-blocking mode: false, with no error logged.
  EXPECT_FALSE(listener.Socket.Accept(destination, peer));
  EXPECT_EQ(counts.Errors(), 0);
  EXPECT_FALSE(destination.IsCreated());
}

TEST(Socket, ThePeersEndClosesReadingAndLaterSendsFailWithoutASignal) {
  LoopbackPair pair;
  pair.Client.Disconnect();
  char buffer[16];
  // The peer's orderly end also reads as 0 bytes. The read-closed flag tells it from having no
  // data yet, and makes the next receive return at once even with -1.
  EXPECT_EQ(pair.Server.Receive(buffer, sizeof(buffer), 5000), 0);
  EXPECT_TRUE(pair.Server.State.Is(SOCKET_READ_CLOSED));
  ConsoleCounts counts;
  EXPECT_EQ(pair.Server.Receive(buffer, sizeof(buffer), -1), 0) << "at once, no wait";
  EXPECT_EQ(counts.Errors(), 0);

  ErrorCapture capture;
  // The first sends may still be taken; the peer's reset fails a later one.
  int sends = 0;
  // A signal for writing to a closed connection would end the whole test program here. The bound
  // of 100 ends the loop if no send ever fails.
  while (pair.Server.IsCreated() && sends < 100) {
    pair.Server.Send("data", 4, 1000);
    ++sends;
  }
  EXPECT_FALSE(pair.Server.IsCreated()) << "a failed send closes the socket";
  EXPECT_TRUE(Contains(capture.Text(), "Socket::Send - Failed\n"));
  EXPECT_EQ(pair.Server.Send("data", 4, 1000), 0);
}

// A reset is the exceptional condition: a wait for it alone ends on it, also
// one without limit, and never tells a time-out.
TEST(Socket, AWaitForTheExceptionalConditionEndsOnAReset) {
  // The waits below have no limit of their own, so this bounds the test.
  Sorrel::Test::TimeLimit limit(std::chrono::seconds(10));
  LoopbackPair pair;
  // Lingering switched on with a time of zero makes the close send a reset and not an orderly end.
  const linger abort{1, 0};
  ASSERT_EQ(pair.Client.SetOption(SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  EXPECT_TRUE(pair.Client.Destroy());

  SocketWatch watch;
  EXPECT_TRUE(watch.Wait(pair.Server.Handle, SELECT_EXCEPT, -1));
  ErrorCapture capture;
  // The wait before did not use the condition up, so the socket's own Select ends on it as well.
  EXPECT_TRUE(pair.Server.Select(SELECT_EXCEPT, -1));
  EXPECT_TRUE(pair.Server.State.Is(SOCKET_FAILED));
  EXPECT_FALSE(pair.Server.State.Is(SOCKET_TIMED_OUT));
  EXPECT_FALSE(Contains(capture.Text(), "Timeout")) << capture.Text();
}

TEST(Socket, NothingToMoveAnswersZeroAtOnce) {
  LoopbackPair pair;
  char buffer[4];
  // The whole state is compared at the end, so a call with no buffer or no size may not touch a
  // single flag. Nothing was sent, and with -1 a receive that did wait would hang.
  const uint16_t state = pair.Server.State;
  EXPECT_EQ(pair.Server.Receive(nullptr, 10, -1), 0);
  EXPECT_EQ(pair.Server.Receive(buffer, 0, -1), 0);
  EXPECT_EQ(pair.Server.Send(nullptr, 10, -1), 0);
  EXPECT_EQ(pair.Server.SendAll(buffer, 0, -1), 0);
  EXPECT_EQ(pair.Server.State, state);
}

TEST(Socket, SendAllAndReceiveAllMoveEverything) {
  LoopbackPair pair;
  const std::string text(20000, 'x');
  // Nobody reads until SendAll is back, so the text has to fit into the system's buffers.
  EXPECT_EQ(pair.Client.SendAll(text.data(), int(text.size()), 5000), int(text.size()));
  pair.Client.Disconnect();
  std::vector<char> buffer(30000);
  // 30000 bytes are asked for and 20000 come. The client's end stops the loop, and the bytes sent
  // before it still arrive.
  EXPECT_EQ(pair.Server.ReceiveAll(buffer.data(), int(buffer.size()), 5000), int(text.size()))
      << "until the peer's end";
}

TEST(Socket, ReleaseLeavesAFreshSocketOfTheSameKind) {
  LoopbackPair pair;
  EXPECT_EQ(pair.Client.Family(), AF_INET);
  EXPECT_EQ(pair.Client.Type(), SOCK_STREAM);
  EXPECT_EQ(pair.Client.Protocol(), IPPROTO_TCP);
  // Release leaves a usable handle of the same protocol with its state back at 0, so the old
  // connection's flags are gone.
  EXPECT_TRUE(pair.Client.Release());
  EXPECT_TRUE(pair.Client.IsCreated());
  EXPECT_EQ(pair.Client.State, 0);
  EXPECT_EQ(pair.Client.Protocol(), IPPROTO_TCP);

  UdpSocket datagram;
  EXPECT_TRUE(datagram.Release());
  EXPECT_EQ(datagram.Type(), SOCK_DGRAM);
  EXPECT_EQ(datagram.Protocol(), IPPROTO_UDP);

  Socket none;
  // Without a handle there is no kind to keep: Release succeeds but creates nothing, and the type
  // reads as -1.
  EXPECT_TRUE(none.Release());
  EXPECT_FALSE(none.IsCreated());
  EXPECT_EQ(none.Type(), -1);
}

TEST(Socket, DisconnectAndDestroy) {
  Socket never;
  ASSERT_TRUE(never.Create(2, 1, 6));
  // A socket that was never connected can still be disconnected, which closes its handle.
  EXPECT_TRUE(never.Disconnect());
  EXPECT_FALSE(never.IsCreated());

  LoopbackPair pair;
  EXPECT_TRUE(pair.Server.Disconnect());
  EXPECT_FALSE(pair.Server.IsCreated());
  EXPECT_EQ(pair.Server.State, 0);

  // A handle closed behind the socket's back: the close fails, and the
  // socket lets go of the number all the same, since it may be reused.
  ErrorCapture capture;
  ASSERT_EQ(NativeSocketClose(pair.Client.Handle), 0);
  EXPECT_FALSE(pair.Client.Destroy());
  EXPECT_FALSE(pair.Client.IsCreated());
  EXPECT_TRUE(pair.Client.State.Is(SOCKET_FAILED));
  EXPECT_TRUE(Contains(capture.Text(), "Socket::Destroy - Could not close socket\n"));
}

TEST(Socket, BindFailuresAreLoggedLineByLine) {
  LoopbackListener listener;
  Socket second;
  ErrorCapture capture;
  // The listener already holds this address, so binding a second socket to it fails.
  EXPECT_FALSE(second.Bind(listener.Address));
  EXPECT_TRUE(second.State.Is(SOCKET_FAILED));
  EXPECT_TRUE(
      Contains(capture.Text(), "Socket::Bind - Could not bind to socket, address 127.0.0.1\n"));
}

TEST(Socket, CopiesTakeTheModeAlone) {
  LoopbackPair pair(SOCKET_NONBLOCKING);
  // A copy gets no handle, so two sockets do not come to close the same descriptor.
  const Socket copy(pair.Server);
  EXPECT_TRUE(copy.IsNonBlocking());
  EXPECT_FALSE(copy.IsCreated());
  Socket assigned;
  ASSERT_TRUE(assigned.Create(2, 1, 6));
  // Assignment gives up the handle the target had, and it takes none in return.
  assigned = pair.Server;
  EXPECT_FALSE(assigned.IsCreated()) << "its own handle closed";
  EXPECT_TRUE(assigned.IsNonBlocking());
}

TEST(Socket, SocketsWorkAboveTheSelectLimitAndStayOutOfChildren) {
  // Spare descriptors push the sockets' handles above 1023, where select()
  // could not reach them.
  std::vector<int> spare;
  // The system hands out the lowest free number, so with 1100 spare descriptors open the next
  // handle is at least 1100. The loop stops early if the process may not open that many.
  while (spare.size() < 1100) {
    const int handle = NativeSocketCreate(AF_INET, SOCK_DGRAM, IPPROTO_UDP, false);
    if (handle < 0)
      break;
    spare.push_back(handle);
  }
  if (spare.size() < 1100) {
    // The spares are closed before skipping too, or later tests would run short of descriptors.
    for (int handle : spare)
      EXPECT_EQ(NativeSocketClose(handle), 0);
    GTEST_SKIP() << "the process may not open 1100 descriptors";
  }
  {
    LoopbackPair pair;
    EXPECT_GE(pair.Server.Handle, 1024);
    // This flag closes the descriptor when a child process starts another program.
    EXPECT_TRUE(fcntl(pair.Server.Handle, F_GETFD) & FD_CLOEXEC);
    ConsoleCounts counts;
    // Nothing was sent yet, so this wait times out and logs the one error counted below.
    EXPECT_FALSE(pair.Server.Select(SELECT_READ, 10));
    EXPECT_EQ(pair.Client.Send("x", 1, 1000), 1);
    char byte = 0;
    EXPECT_EQ(pair.Server.Receive(&byte, 1, 5000), 1);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(counts.Errors(), 1) << "the time-out alone";
  }
  for (int handle : spare)
    EXPECT_EQ(NativeSocketClose(handle), 0);
}

TEST(Socket, OptionsAndErrorsReachThePlatform) {
  Socket socket;
  ASSERT_TRUE(socket.Create(2, 1, 6));
  const int on = 1;
  EXPECT_EQ(socket.SetOption(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)), 0);
  int value = 0;
  // Passed along with the value as its size, and reused for the failing call.
  int length = sizeof(value);
  EXPECT_EQ(socket.GetOption(SOL_SOCKET, SO_KEEPALIVE, &value, length), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(socket.GetOption(SOL_SOCKET, -1, &value, length), -1);
  // Read straight after the failing call, since a later failure would replace the number.
  EXPECT_EQ(Socket::LastError(), ENOPROTOOPT);

  ErrorCapture capture;
  // Reports the error left by the refused option above; ENOPROTOOPT is 92 on Linux.
  socket.Error(true);
  EXPECT_TRUE(Contains(capture.Text(), "Socket::Error\n\tWSA Error number: 92\n\tError number: 92"));
}
