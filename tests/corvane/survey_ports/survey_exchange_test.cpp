/*
 * Runs SurveyServer and SurveyClient over real UDP broadcasts on the survey's two fixed ports. A
 * server sends a request to one port, gathers replies on the other until its time-out and hands
 * them to its ReplyReceiver in one call; a client hears requests and replies if it has a
 * ReplyProvider. Replies and Responder record what the callbacks get, under a mutex because a
 * started service calls them from its own thread. SurveyPeer stands in for either end, to see the
 * raw datagrams or to send ones a real client would not.
 */
#include "corvane/survey.h"

#include "support/console_capture.h"
#include "support/machine_lock.h"
#include "support/process.h"
#include "support/survey_peer.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane;
using Sorrel::Network::SELECT_READ;
using Sorrel::Structure::Iterand;
using Sorrel::Structure::List;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::HeapBytes;
using Sorrel::Test::LogMessages;
using Sorrel::Test::MachineLock;
using Sorrel::Test::SurveyPeer;
using Sorrel::Test::Text;
using namespace std::chrono_literals;

namespace {

const std::string REQUEST = "CANIHAZSURVEY\r\n";
const std::string REPLY = "SURVEYKTHXBAI\r\n";

// Every socket on the machine bound to the survey's ports hears every
// datagram sent to them: these tests keep the ports to themselves.
class SurveyPorts : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Ports.Held()) << "the survey ports stayed taken"; }

  // Held from construction to destruction of the fixture, so the sockets a test opens are closed
  // before another process gets the ports.
  MachineLock Ports{"corvane-survey-ports"};
};

// Adds nothing to the fixture; the other name sets apart the tests that start threads.
class SurveyPortsConcurrency : public SurveyPorts {};

// What a server's ReplyReceiver was given, from any thread.
struct Replies {
  // Runs on whichever thread runs the survey. The heap is measured before anything is copied, so
  // that the copies into Last do not count. Last holds the newest list only, while Calls counts
  // them all.
  void Receive(List<String>& list) {
    const long heap = HeapBytes();
    std::lock_guard<std::mutex> hold(Guard);
    ++Calls;
    Heap = heap;
    Last.clear();
    for (Iterand<String> reply = list.Forward(); reply; reply.Next())
      Last.push_back(Text(reply.Reference()));
  }
  int CallCount() {
    std::lock_guard<std::mutex> hold(Guard);
    return Calls;
  }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> hold(Guard);
    return Last;
  }

  long HeapAtLastCall() {
    std::lock_guard<std::mutex> hold(Guard);
    return Heap;
  }

  std::mutex Guard;
  int Calls = 0;
  std::vector<std::string> Last;
  // The heap in use as the last list arrived, before anything was copied.
  long Heap = 0;
};

// What a client's RequestReceiver was given, and the reply text it offers.
struct Responder {
  void Receive(const String& request) {
    std::lock_guard<std::mutex> hold(Guard);
    Requests.push_back(Text(request));
  }
  // Goes through c_str, so a reply text set here ends at its first zero byte.
  void Provide(String& reply) { reply = Reply.c_str(); }
  std::vector<std::string> Received() {
    std::lock_guard<std::mutex> hold(Guard);
    return Requests;
  }

  std::string Reply;
  std::mutex Guard;
  std::vector<std::string> Requests;
};

// The server keeps a plain pointer to replies, so replies must stay alive until the survey has
// ended; the tests join the server before leaving their scope.
void Wire(SurveyServer& server, Replies& replies) {
  server.ReplyReceiver = SurveyServer::ReplyCall(&replies, &Replies::Receive);
}

// The bytes the kernel holds for a socket's unread datagrams, and the most
// it holds before it drops what arrives.
struct Queue {
  uint32_t Held = 0;
  uint32_t Limit = 0;
};

// SO_MEMINFO fills an array of counters indexed by the SK_MEMINFO constants. If the call fails
// both numbers are 0, which the flood test rules out beforehand by asserting a Limit above 0.
Queue QueueOf(const Sorrel::Network::Socket& socket) {
  uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t size = sizeof(info);
  if (getsockopt(socket.Handle, SOL_SOCKET, SO_MEMINFO, info, &size) != 0)
    return Queue();
  return Queue{info[SK_MEMINFO_RMEM_ALLOC], info[SK_MEMINFO_RCVBUF]};
}

// Tests the condition without pausing until it holds; false once the
// deadline has passed.
bool SpinUntil(const std::function<bool()>& condition,
               std::chrono::steady_clock::time_point deadline) {
  // The condition is tested before the clock, so one that already holds counts even when the
  // deadline has passed.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

} // namespace

TEST_F(SurveyPorts, AServerWithoutARequestProviderBroadcastsTheBareTokenLine) {
  SurveyPeer peer(SURVEY_REQUEST_PORT);
  ASSERT_TRUE(peer.IsBound());
  SurveyServer server;
  ASSERT_TRUE(server.Init());
  Replies replies;
  Wire(server, replies);
  // Does a whole survey on this thread: the request is sent and the receiver called, with an empty
  // list, before Poll returns.
  server.Poll(0);
  EXPECT_EQ(peer.Next(), REQUEST);
  EXPECT_EQ(peer.Next(100ms), std::nullopt) << "one request";
  EXPECT_EQ(replies.CallCount(), 1);
  EXPECT_TRUE(replies.Received().empty());
  EXPECT_TRUE(server.Term());
}

// A reply longer than the survey's 4096 bytes of room is a failed receive,
// never handed on cut.
TEST_F(SurveyPortsConcurrency, RepliesArriveWholeInArrivalOrderAndALongerOneIsLeftOut) {
  SurveyServer server;
  ASSERT_TRUE(server.Init());
  Replies replies;
  Wire(server, replies);
  server.RequestProvider = SurveyServer::RequestCall(+[](String& text) { text = "who?"; });
  // The length is given because a plain literal would stop at the zero byte; the reply must come
  // back with all three bytes after the token.
  const std::string zero = REPLY + std::string("a\0b", 3);
  // The token line is 15 bytes, so this reply has 5015, more than the room of 4096.
  const std::string large = REPLY + std::string(5000, 'L');
  std::string heard;
  SurveyPeer requests(SURVEY_REQUEST_PORT);
  ASSERT_TRUE(requests.IsBound());
  std::thread responder([&] {
    // Answering only after the request is heard puts the replies inside the survey's time. The
    // bare token line among them counts as a reply too.
    heard = requests.Next().value_or("");
    SurveyPeer answers(SURVEY_REPLY_PORT);
    for (const std::string& reply : {REPLY + "first", zero, large, REPLY, REPLY + "last"})
      answers.Broadcast(SURVEY_REPLY_PORT, reply);
  });
  server.Timeout = 400;
  server.Start();
  // No Stop is needed, as the survey ends its own work once the 400 ms are over.
  server.Join();
  // Joined before heard is read, since that thread writes it.
  responder.join();
  EXPECT_EQ(heard, REQUEST + "who?");
  EXPECT_FALSE(server.IsRunning());
  ASSERT_EQ(replies.CallCount(), 1);
  EXPECT_EQ(replies.Received(),
            (std::vector<std::string>{REPLY + "first", zero, REPLY, REPLY + "last"}));
}

TEST_F(SurveyPortsConcurrency, AFloodedSurveyKeepsItsFirstRepliesAndCountsTheRestOnce) {
  constexpr int SENT = 5000;
  constexpr size_t SIZE = 256;
  // Each reply starts with its number.
  const auto reply = [](int number) {
    std::string datagram = REPLY + std::to_string(number) + " ";
    // Pads each reply to the same 256 bytes, so the memory they take can be reckoned from their
    // number.
    datagram.resize(SIZE, 'x');
    return datagram;
  };
  SurveyServer server;
  ASSERT_TRUE(server.Init());
  Replies replies;
  Wire(server, replies);
  SurveyPeer responder(SURVEY_REPLY_PORT);
  ASSERT_TRUE(responder.IsBound());
  ASSERT_GT(QueueOf(server.Receiver).Limit, 0u);

  // The replies never fill more than three quarters of the survey's socket, so the
  // kernel drops none; the survey reads them as they come (a look that
  // finds none pauses 100 ms), and the flood ends once it has read them all.
  const auto flood = [&] {
    // One deadline covers the whole flood, both the waits for room and the final wait for an empty
    // queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int number = 0; number < SENT; ++number) {
      const bool room = SpinUntil(
          [&] {
            const Queue queue = QueueOf(server.Receiver);
            // Dividing first keeps the product within 32 bits for any Limit.
            return queue.Held < queue.Limit / 4 * 3;
          },
          deadline);
      if (!room || !responder.Broadcast(SURVEY_REPLY_PORT, reply(number)))
        return false;
    }
    // Stopping while replies are still queued would leave some uncounted, and the number in the
    // log line would fall short of 5000 - 1024 = 3976.
    return SpinUntil([&] { return QueueOf(server.Receiver).Held == 0; }, deadline);
  };
  ErrorCapture capture;
  ConsoleCounts counts;
  // The baseline for the memory check at the end. All 5000 replies come to 1280000 bytes and the
  // 1024 kept to 262144, so the limit of 2500 * 256 = 640000 lies well between the two.
  const long heap = HeapBytes();
  // Far longer than the flood may take, so that Stop ends the survey and not the time-out. The
  // replies gathered until then are still handed over.
  server.Timeout = 60000;
  server.Start();
  const bool flooded = flood();
  server.Stop();
  server.Join();
  const std::string log = capture.Text();
  ASSERT_TRUE(flooded) << "the survey did not read the replies in time";

  ASSERT_EQ(replies.CallCount(), 1);
  const std::vector<std::string> received = replies.Received();
  ASSERT_EQ(received.size(), size_t{SurveyServer::MaximumReplies});
  // Replies are kept from the front: numbers 0 to 1023 stay and later ones are dropped, rather
  // than newer ones pushing out older ones.
  EXPECT_EQ(received.front(), reply(0));
  EXPECT_EQ(received.back(), reply(SurveyServer::MaximumReplies - 1));
  EXPECT_EQ(counts.Warnings(), 1);
  const std::vector<std::string> lines = LogMessages(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "SurveyServer::Run - Dropped 3976 replies beyond the first 1024.\n"),
            1)
      << log;
  // Keeping every reply would take more than SENT * SIZE bytes.
  EXPECT_LT(replies.HeapAtLastCall() - heap, long{SENT / 2 * SIZE});
}

TEST_F(SurveyPortsConcurrency, ASurveyWithoutRespondersEndsAfterItsTimeoutWithAnEmptyList) {
  SurveyServer server;
  ASSERT_TRUE(server.Init());
  Replies replies;
  Wire(server, replies);
  // The server's own default time-out is used here. The lower limit shows that the survey waits it
  // out in full, the upper one that it ends soon after.
  const auto start = std::chrono::steady_clock::now();
  server.Start();
  server.Join();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 1000ms);
  EXPECT_LE(took, 1300ms);
  EXPECT_FALSE(server.IsRunning());
  EXPECT_EQ(replies.CallCount(), 1);
  EXPECT_TRUE(replies.Received().empty());
}

TEST_F(SurveyPortsConcurrency, AStartedClientAnswersAServerUntilStopped) {
  Responder responder;
  responder.Reply = R"({"port":9697})";
  SurveyClient client;
  client.RequestReceiver = SurveyClient::RequestCall(&responder, &Responder::Receive);
  client.ReplyProvider = SurveyClient::ReplyCall(&responder, &Responder::Provide);
  ASSERT_TRUE(client.Init());
  client.Start();

  SurveyServer server;
  ASSERT_TRUE(server.Init());
  Replies replies;
  Wire(server, replies);
  server.RequestProvider = SurveyServer::RequestCall(+[](String& text) { text = "3.0"; });
  server.Timeout = 500;
  // The same server is started twice without another Init. Each survey must hand over its own
  // list, so the second holds one reply and not two.
  for (int survey = 1; survey <= 2; ++survey) {
    server.Start();
    server.Join();
    EXPECT_EQ(replies.CallCount(), survey);
    EXPECT_EQ(replies.Received(), std::vector<std::string>{REPLY + responder.Reply});
  }
  EXPECT_EQ(responder.Received(), (std::vector<std::string>(2, REQUEST + "3.0")));

  const auto start = std::chrono::steady_clock::now();
  // The client has no survey to finish, so it runs until Stop, which must take effect within 300
  // ms.
  client.Stop();
  client.Join();
  EXPECT_LE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_FALSE(client.IsRunning());
}

TEST_F(SurveyPorts, AClientRepliesOnlyWithAReplyProvider) {
  SurveyPeer requester(SURVEY_REQUEST_PORT);
  SurveyPeer listener(SURVEY_REPLY_PORT);
  ASSERT_TRUE(requester.IsBound() && listener.IsBound());
  Responder responder;
  SurveyClient client;
  client.RequestReceiver = SurveyClient::RequestCall(&responder, &Responder::Receive);
  ASSERT_TRUE(client.Init());

  // A poll looks once: the request must have arrived before it.
  ASSERT_TRUE(requester.Broadcast(SURVEY_REQUEST_PORT, REQUEST + "ping"));
  // Only waits until the request can be read and leaves it in the socket for Poll.
  ASSERT_TRUE(client.Listener.Select(SELECT_READ, 5000));
  client.Poll(0);
  EXPECT_EQ(responder.Received(), std::vector<std::string>{REQUEST + "ping"});
  // The request reached the receiver, yet nothing goes out on the reply port while no
  // ReplyProvider is set.
  EXPECT_EQ(listener.Next(200ms), std::nullopt);

  responder.Reply = "pong";
  client.ReplyProvider = SurveyClient::ReplyCall(&responder, &Responder::Provide);
  // This request is the bare token line, which gets an answer just like one with text behind it.
  ASSERT_TRUE(requester.Broadcast(SURVEY_REQUEST_PORT, REQUEST));
  ASSERT_TRUE(client.Listener.Select(SELECT_READ, 5000));
  client.Poll(0);
  EXPECT_EQ(listener.Next(), REPLY + "pong");
  EXPECT_EQ(responder.Received(), (std::vector<std::string>{REQUEST + "ping", REQUEST}));
  EXPECT_TRUE(client.Term());
}

TEST_F(SurveyPorts, InitAnswersFalseWhenAPortIsTakenWithoutAddressReuse) {
  // A socket without address reuse keeps every other socket off its port.
  const int taken = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(SURVEY_REPLY_PORT);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // Only the reply port is taken, yet Init must fail on both the server and the client, with one
  // bind error logged for each.
  ASSERT_EQ(bind(taken, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  {
    SurveyServer server;
    SurveyClient client;
    ErrorCapture capture;
    EXPECT_FALSE(server.Init());
    EXPECT_FALSE(client.Init());
    const std::vector<std::string> lines = LogMessages(capture.Text());
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Socket::Bind - Could not bind to socket, address 0.0.0.0\n"),
              2);
  }
  // Frees the port, so the Init of a new server succeeds at once.
  close(taken);
  SurveyServer server;
  EXPECT_TRUE(server.Init());
}
