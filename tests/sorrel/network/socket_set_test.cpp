/*
 * Exercises a bounded set of socket handles, a selector built on such sets, an operation run on a
 * connection, and sockets that watch their own transfers. The set is tested with made-up handle
 * numbers, the others over real loopback connections. For the selector, Prepare fills the sets
 * from the listener and the connections, and Select leaves in them what is ready. Prepare
 * therefore has to come before each Select.
 */
#include "sorrel/network/socket_set.h"

#include "sorrel/network/counting_socket.h"
#include "sorrel/network/socket_operation.h"

#include "support/console_capture.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Sorrel::Network;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LoopbackPair;

namespace {

// A socket that holds the given handle number without owning a descriptor.
struct Numbered : Socket {
  explicit Numbered(int handle) { Handle = handle; }
  // Runs before the base destructor, which then finds no handle to close. Otherwise it could close
  // a descriptor that belongs to something else.
  ~Numbered() override { Handle = Sockets::SocketInvalid; }
};

} // namespace

TEST(SocketSet, HoldsAtMost63HandlesEachOnce) {
  std::vector<std::unique_ptr<Numbered>> sockets;
  // Handles 2000 to 2063, one more than the set takes.
  for (int i = 0; i < 64; ++i)
    sockets.push_back(std::make_unique<Numbered>(2000 + i));
  SocketSet set;
  ConsoleCounts counts;
  for (int i = 0; i < 62; ++i)
    set.Append(*sockets[i]);
  // Appending a held handle again leaves the count at 62, so sockets[62] still fits as the 63rd,
  // and no error is logged up to there.
  set.Append(*sockets[5]);
  EXPECT_EQ(set.Count(), 62) << "a handle held once";
  set.Append(*sockets[62]);
  EXPECT_EQ(set.Count(), 63);
  EXPECT_EQ(counts.Errors(), 0);
  {
    ErrorCapture capture;
    // The 64th distinct handle, 2063, is refused with a message and the set stays as it was.
    set.Append(*sockets[63]);
    EXPECT_NE(capture.Text().find("SocketSet::Append - The socket set is full.\n"),
              std::string::npos);
  }
  EXPECT_FALSE(set.Contains(*sockets[63]));

  set.Remove(*sockets[0]);
  set.Remove(*sockets[63]);
  EXPECT_EQ(set.Count(), 62) << "an absent handle changes nothing";
  EXPECT_FALSE(set.Contains(*sockets[0]));
  // Removing the first handle must not lose its neighbour or the last one.
  EXPECT_TRUE(set.Contains(*sockets[1]));
  EXPECT_TRUE(set.Contains(*sockets[62]));
  set.Clear();
  EXPECT_EQ(set.Count(), 0);
  ErrorCapture capture;
  set.Remove(*sockets[1]);
  EXPECT_NE(capture.Text().find("SocketSet::Remove - The socket set is empty.\n"),
            std::string::npos);
}

TEST(SocketSelector, ReportsTheListenerAndConnectionsThatAreReady) {
  SocketSelector selector;
  ASSERT_TRUE(selector.Listen(Address("127.0.0.1", 0)));
  Address address;
  ASSERT_TRUE(selector.Listener->LocalAddress(address));
  selector.Prepare();
  EXPECT_EQ(selector.Reads.Count(), 1);
  EXPECT_FALSE(selector.Select()) << "nobody knocked";
  // Select took the idle listener out of the set, so the count falls from 1 to 0 and the set must
  // be filled again before the next wait.
  EXPECT_EQ(selector.Reads.Count(), 0);

  Socket client;
  ASSERT_TRUE(client.Connect(address));
  selector.Prepare();
  selector.Wait = 5000;
  EXPECT_TRUE(selector.Select());
  EXPECT_TRUE(selector.Reads.Contains(*selector.Listener));

  // Accept fills the connection's own socket and address, and the selector is given a pointer to
  // the connection, which must stay alive while it selects.
  Connection connection;
  ASSERT_TRUE(selector.Listener->Accept(connection.Socket, connection.Address));
  selector.Connections.Append(&connection);
  selector.Prepare();
  // Before the wait, Writes holds the listener and the connection. Afterwards only the connection
  // is left, since it has room to send while a listener does not become writeable.
  EXPECT_EQ(selector.Writes.Count(), 2);
  EXPECT_TRUE(selector.Select());
  EXPECT_TRUE(selector.Writes.Contains(connection.Socket));
  EXPECT_FALSE(selector.Reads.Contains(connection.Socket)) << "nothing sent yet";
  EXPECT_FALSE(selector.Writes.Contains(*selector.Listener));
}

TEST(SocketOperation, RunsItsActionOnTheConnection) {
  LoopbackPair pair;
  Connection connection;
  SocketOperation connect;
  connect.Action = OPERATION_CONNECT;
  connection.Address = pair.Listener.Address;
  // Connecting and writing succeed before anyone accepts: the system completes the connection in
  // the listener's queue and keeps the bytes for the later Accept.
  EXPECT_TRUE(connect.Process(connection));

  char text[] = "hello";
  SocketOperation write;
  write.Action = OPERATION_WRITE;
  write.Data = text;
  write.Size = 5;
  write.Timeout = 1000;
  EXPECT_TRUE(write.Process(connection));

  Socket accepted;
  Address peer;
  ASSERT_TRUE(pair.Listener.Socket.Accept(accepted, peer));
  // Five bytes go into eight zeroed ones, so the text ends in a zero for the comparison.
  char buffer[8] = {};
  EXPECT_EQ(accepted.Receive(buffer, 5, 5000), 5);
  EXPECT_STREQ(buffer, "hello");

  SocketOperation read;
  read.Action = OPERATION_READ;
  read.Data = buffer;
  read.Size = 8;
  read.Timeout = 10;
  ErrorCapture capture;
  EXPECT_FALSE(read.Process(connection)) << "nothing comes";
  // An operation that was given no action fails too.
  EXPECT_FALSE(SocketOperation().Process(connection));
  EXPECT_TRUE(read.Equals(read));
  EXPECT_FALSE(read.Equals(write));
  // Processing started the timer, even though the read failed.
  EXPECT_TRUE(read.Timer.IsStarted());
}

TEST(CountingSocket, WrappersSeeEveryTransfer) {
  LoopbackPair pair;
  CountingSocket counting;
  TimedSocket timed;
  NullSocket null;
  Address peer;
  // The same transfers go through a base pointer, so the wrappers' own overrides must be reached.
  // The null socket moves nothing and answers 0 both ways.
  for (Socket* socket : {static_cast<Socket*>(&counting), static_cast<Socket*>(&timed),
                         static_cast<Socket*>(&null)}) {
    Socket client;
    ASSERT_TRUE(client.Connect(pair.Listener.Address));
    ASSERT_TRUE(pair.Listener.Socket.Accept(*socket, peer));
    // Stopped by hand, so that finding it running after the loop proves a transfer restarted it.
    if (socket == &timed)
      timed.Idle.Stop();
    EXPECT_EQ(socket->SendAll("abc", 3, 1000), socket == &null ? 0 : 3);
    EXPECT_EQ(client.Send("defg", 4, 1000), 4);
    char buffer[8];
    EXPECT_EQ(socket->ReceiveAll(buffer, 4, 5000), socket == &null ? 0 : 4);
  }
  EXPECT_EQ(counting.Sent, 3);
  EXPECT_EQ(counting.Received, 4);
  EXPECT_FALSE(timed.Idle.IsStopped()) << "restarted by the transfers";

  timed.Idle.Stop();
  char byte = 0;
  ErrorCapture capture;
  // A receive that times out with 0 bytes is no transfer and must leave the idle timer stopped.
  EXPECT_EQ(timed.Receive(&byte, 1, 10), 0);
  EXPECT_TRUE(timed.Idle.IsStopped()) << "nothing moved";
}
