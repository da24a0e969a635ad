#include "corvane/web_sockets_proxy.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/processor_use.h"
#include "support/runtime/raw_client.h"
#include "support/runtime/runtime.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

using Corvane::WebSocketsProxy;
using Corvane::Desktop::WebSockets;
using Corvane::Test::RawClient;
using Corvane::Test::Runtime;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::LogMessages;
using Sorrel::Test::ProcessorUse;
using namespace std::chrono_literals;

namespace {

// "<prefix>0", "<prefix>1", ...
Runtime::Texts Numbered(const std::string& prefix, int count) {
  Runtime::Texts texts;
  for (int i = 0; i < count; ++i)
    texts.push_back(prefix + std::to_string(i));
  return texts;
}

// Whether a TCP connection to the port on ::1 can be made.
bool ConnectsOverIPv6(int port) {
  // A machine that cannot make an IPv6 socket gives false too, the same answer as a refused
  // connection.
  const int socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0)
    return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<uint16_t>(port));
  address.sin6_addr = in6addr_loopback;
  const bool connected =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

// A proxy on an ephemeral port, started, relaying to a stand-in runtime.
class Relayed : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    // Port 0 lets the system choose, and Init writes the chosen port back, which is where the
    // clients connect. Both ports are set before Init, and Start comes last.
    proxy.Port = 0;
    proxy.RelayPort = runtime.Port();
    ASSERT_TRUE(proxy.Init());
    ASSERT_NE(proxy.Port, 0);
    proxy.Start();
  }

  // A client connected to the proxy.
  std::unique_ptr<RawClient> Client() {
    auto client = std::make_unique<RawClient>();
    EXPECT_TRUE(client->Connect(proxy.Port));
    return client;
  }

  // Declared before the proxy, so the runtime is still there while the proxy is destroyed.
  Runtime runtime;
  WebSocketsProxy proxy;
};

using WebSocketsProxyConcurrency = Relayed;

} // namespace

TEST_F(WebSocketsProxyConcurrency, RelaysTextsBothWaysInOrderOverOneConnectionPerClient) {
  auto client = Client();
  // Connecting alone opens no relay; the runtime sees nobody until a text comes.
  EXPECT_TRUE(runtime.Handshakes().empty());

  // The first text opens the relay.
  client->Send("text0");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  const Runtime::Handshake relay{"/", "http://origin", "default"};
  EXPECT_EQ(runtime.Handshakes(), std::vector<Runtime::Handshake>{relay});

  for (const auto& text : Numbered("text", 5))
    if (text != "text0")
      client->Send(text);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(5)));
  EXPECT_EQ(runtime.Received(), Numbered("text", 5));

  for (const auto& text : Numbered("push", 5))
    runtime.Push(text);
  ASSERT_TRUE(client->WaitFor(Runtime::HasCount(5)));
  EXPECT_EQ(client->Received(), Numbered("push", 5));
  // Five texts each way went over the one relay.
  EXPECT_EQ(runtime.Handshakes().size(), 1u);
  EXPECT_EQ(proxy.ClientCount(), 1);
}

TEST_F(WebSocketsProxyConcurrency, CarriesLargeTextsWholeBothWays) {
  const std::string large(64 * 1024, 'l');
  const std::string fragmented(64 * 1024, 'f');
  auto client = Client();
  client->Send(large);
  // 65536 bytes in pieces of 1000 make 66 fragments, which must arrive as one text.
  client->Send(fragmented, 1000);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  EXPECT_EQ(runtime.Received(), (Runtime::Texts{large, fragmented}));

  runtime.Push(large);
  runtime.Push(fragmented, 1000);
  ASSERT_TRUE(client->WaitFor(Runtime::HasCount(2)));
  EXPECT_EQ(client->Received(), (Runtime::Texts{large, fragmented}));
}

TEST_F(WebSocketsProxyConcurrency, PrintsEachTextWithTheRuntimesTokenHidden) {
  const std::string offer =
      R"({"action":"external-authorization-response","payload":{"file":"/tmp/t","token":"%s"}})";
  // Builds the same message with any token, so the sent text and the masked line differ in nothing
  // else. The 2 skips the placeholder's two characters.
  const auto with = [&](const std::string& token) {
    return offer.substr(0, offer.find("%s")) + token + offer.substr(offer.find("%s") + 2);
  };
  const std::string secret = "secret-token-7f3e";
  auto client = Client();
  testing::internal::CaptureStdout();
  client->Send("hello");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  runtime.Push(with(secret));
  ASSERT_TRUE(client->WaitFor(Runtime::HasCount(1)));
  // The proxy's one thread prints the wx line before it reads the next text.
  client->Send("after");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  const std::string printed = testing::internal::GetCapturedStdout();

  // Only the printed line is masked; the client receives the real token.
  EXPECT_EQ(client->Received(), Runtime::Texts{with(secret)});
  EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
  EXPECT_NE(printed.find(" rx 5 'hello'\n"), std::string::npos) << printed;
  // The length printed is that of the real text. The token has 17 characters and its mask 3, so
  // the text shown is 14 shorter than the number says.
  EXPECT_NE(printed.find(" wx " + std::to_string(with(secret).size()) + " '" + with("***") + "'\n"),
            std::string::npos)
      << printed;
}

TEST_F(WebSocketsProxyConcurrency, AClientThatLeavesTakesItsRelayAlong) {
  auto first = Client();
  first->Send("first");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  ASSERT_TRUE(runtime.WaitForClients(1));
  EXPECT_EQ(proxy.ClientCount(), 1);

  first.reset();
  // The runtime must lose its relay soon after the client left, not at some later text.
  EXPECT_TRUE(runtime.WaitForClients(0, 1000ms));
  EXPECT_TRUE(Eventually([&] { return proxy.ClientCount() == 0; }, 1000ms));

  // A client that comes next, perhaps at the same connection address, gets
  // a relay of its own.
  auto second = Client();
  second->Send("second");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  EXPECT_EQ(runtime.Received(), (Runtime::Texts{"first", "second"}));
  // A second handshake shows that the new client did not inherit the relay of the first.
  EXPECT_EQ(runtime.Handshakes().size(), 2u);
  runtime.Push("back");
  ASSERT_TRUE(second->WaitFor(Runtime::HasCount(1)));
  EXPECT_EQ(second->Received(), Runtime::Texts{"back"});
}

TEST_F(WebSocketsProxyConcurrency, AClientFasterThanTheRuntimeIsHeldBackAndLosesNothing) {
  auto fast = Client();
  fast->Send("first");
  // The relay has to be open before the stall, so that the texts below pile up behind a working
  // connection.
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  // The runtime stops reading the relay: far more than its write queue
  // holds comes from the client meanwhile.
  runtime.Stall(true);
  const std::string filler(2000, 'f');
  // Five times the write limit, at over 2000 bytes each, so the relay's queue cannot simply take
  // them all.
  constexpr int count = 5 * WebSockets::WriteLimit;
  Runtime::Texts sent{"first"};
  // The proxy prints each text it relays; capturing keeps these thousands of bytes per line off
  // the console.
  testing::internal::CaptureStdout();
  for (int i = 0; i < count; ++i) {
    sent.push_back(filler + std::to_string(i));
    fast->Send(sent.back());
  }
  // The proxy's thread waits for nobody: another client is relayed as ever.
  auto other = Client();
  other->Send("other");
  EXPECT_TRUE(runtime.WaitFor(
      [](const Runtime::Texts& texts) { return !texts.empty() && texts.back() == "other"; }));

  runtime.Stall(false);
  // The count is the filler texts plus "first" and "other".
  EXPECT_TRUE(runtime.WaitFor(Runtime::HasCount(count + 2), 20s));
  testing::internal::GetCapturedStdout();
  Runtime::Texts relayed;
  // The place of "other" among the rest is not fixed, so it is taken out before the order is
  // compared.
  for (const std::string& text : runtime.Received())
    if (text != "other")
      relayed.push_back(text);
  EXPECT_EQ(relayed, sent);
}

TEST_F(WebSocketsProxyConcurrency, ARelayClosedByTheRuntimeConnectsAgainOnTheClientsNextText) {
  auto client = Client();
  client->Send("before");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  EXPECT_EQ(proxy.RelayCount(), 1);
  runtime.Close();
  ASSERT_TRUE(runtime.WaitForClients(0));
  // A text sent while the close is still on its way to the relay would be
  // written into the closing connection.
  ASSERT_TRUE(Eventually([&] { return proxy.RelayCount() == 0; }));
  // Losing the relay does not cost the client its own connection.
  EXPECT_EQ(proxy.ClientCount(), 1);

  client->Send("after");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  EXPECT_EQ(runtime.Received(), (Runtime::Texts{"before", "after"}));
  // The second handshake is the relay that "after" opened.
  EXPECT_EQ(runtime.Handshakes().size(), 2u);
  EXPECT_EQ(proxy.RelayCount(), 1);
  EXPECT_FALSE(client->IsClosed());
}

TEST_F(WebSocketsProxyConcurrency, ARuntimeThatIsDownHoldsUpNoClientAndNoStop) {
  // The fixture has already started the proxy, so it is ended here and set up again with another
  // relay port. This also shows that one object can be used twice.
  EXPECT_TRUE(proxy.Term());
  // Keeps the relays' failed connects off the console.
  ErrorCapture errors;
  // Init replaced the 0 with a real port the first time, so a free one has to be asked for again.
  proxy.Port = 0;
  proxy.RelayPort = Sorrel::Test::ClosedPort().Port();
  ASSERT_TRUE(proxy.Init());
  proxy.Start();

  RawClient first;
  ASSERT_TRUE(first.Connect(proxy.Port));
  first.Send("nowhere");
  // The proxy's thread still serves: a second client is let in and heard.
  RawClient second;
  ASSERT_TRUE(second.Connect(proxy.Port, 2000ms));
  second.Send("nowhere either");
  EXPECT_TRUE(Eventually([&] { return proxy.ClientCount() == 2; }));

  // Relays that cannot connect must not delay the stop, which has one second for Stop, Join and
  // Term together.
  const auto start = std::chrono::steady_clock::now();
  proxy.Stop();
  proxy.Join();
  EXPECT_TRUE(proxy.Term());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(proxy.ClientCount(), 0);
  EXPECT_TRUE(first.WaitForClose());
  // A repeated Term still answers true.
  EXPECT_TRUE(proxy.Term());
}

TEST_F(WebSocketsProxyConcurrency, AMessageOverTheLimitClosesItsClientAndGoesNowhere) {
  auto client = Client();
  ErrorCapture errors;
  // One byte over the limit is enough: 16777217 bytes against 16777216.
  client->Send(std::string(WebSockets::MESSAGE_LIMIT + 1, 'x'));
  ASSERT_TRUE(client->WaitForClose());
  EXPECT_EQ(LogMessages(errors.Text()),
            std::vector<std::string>{
                "WebSocketsProxy::Protocol - Message over 16777216 bytes discarded\n"});
  EXPECT_TRUE(Eventually([&] { return proxy.ClientCount() == 0; }));
  // The message was dropped before it could open a relay, so the runtime never saw this client.
  EXPECT_TRUE(runtime.Handshakes().empty());
}

TEST_F(WebSocketsProxyConcurrency, ListensOnIPv4LoopbackOnlyAndIdlesWithoutSpinning) {
  EXPECT_FALSE(ConnectsOverIPv6(proxy.Port));

  auto client = Client();
  // Opens the relay first, so that idling is measured with both connections up; a thread that spun
  // for the two seconds would take far more than a 0.05 share.
  client->Send("idle");
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  const ProcessorUse idle = ProcessorUse::While([] { std::this_thread::sleep_for(2s); });
  EXPECT_LT(idle.Share(), 0.05);
}

TEST(WebSocketsProxy, InitOnAPortInUseFails) {
  // Holds its port for the whole test, so the proxy cannot bind it.
  Sorrel::Test::LoopbackListener listener;
  WebSocketsProxy proxy;
  proxy.Port = listener.Address.Port();
  ErrorCapture errors;
  EXPECT_FALSE(proxy.Init());
  const auto messages = LogMessages(errors.Text());
  ASSERT_FALSE(messages.empty());
  // Only the last message is compared, because others may be logged before it.
  EXPECT_EQ(messages.back(), "WebSockets::Connect - creating libwebsocket context failed\n");
  // Term must also work after an Init that failed.
  EXPECT_TRUE(proxy.Term());
}
