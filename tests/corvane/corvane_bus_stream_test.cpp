#include "corvane/corvane_bus.h"
#include "corvane/corvane_conn.h"

#include "support/console_capture.h"
#include "support/ready_runtime.h"
#include "support/receive_mode.h"
#include "support/runtime/runtime.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Corvane::Test::ReceiveMode;
using Corvane::Test::Runtime;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Eventually;
using namespace std::chrono_literals;

// A long stream of bus traffic through one connection handle: every request
// the runtime reads, every text the traffic function is shown and every
// message a bus function is told must be the very bytes the shorter tests
// pin, in order, none lost or repeated, whether the caller polls or the
// listen thread runs the receive steps.

namespace {

// What callbacks on any thread told, with the threads they ran on.
class StreamLog {
public:
  void Add(std::string text) {
    std::lock_guard<std::mutex> hold(Guard);
    Texts.push_back(std::move(text));
    Threads.insert(std::this_thread::get_id());
  }
  size_t Count() const {
    std::lock_guard<std::mutex> hold(Guard);
    return Texts.size();
  }
  std::vector<std::string> Told() const {
    std::lock_guard<std::mutex> hold(Guard);
    return Texts;
  }
  std::set<std::thread::id> TheThreads() const {
    std::lock_guard<std::mutex> hold(Guard);
    return Threads;
  }

private:
  mutable std::mutex Guard;
  std::vector<std::string> Texts;
  std::set<std::thread::id> Threads;
};

// The context of both handles.
struct StreamCallbacks {
  StreamLog Sent;
  StreamLog Received;
  StreamLog Messages;
};

int StreamTraffic(corvane_conn* conn, int direction, const char* bytes, int length) {
  auto* told = static_cast<StreamCallbacks*>(corvane_conn_context(conn));
  (direction == CORVANE_CONN_SENT ? told->Sent : told->Received)
      .Add(std::string(bytes, static_cast<size_t>(length)));
  return 1;
}

int StreamMessage(void* context, const char* uuid, const char* topic, const char* message,
                  int length) {
  static_cast<StreamCallbacks*>(context)->Messages.Add(
      std::string(uuid) + " " + topic + " " + std::string(message, static_cast<size_t>(length)));
  return 0;
}

// The n-th message published: the bytes handed over, already escaped as a
// JSON string wants them, and the topic.
struct StreamPublished {
  std::string Message;
  std::string Topic;
};

StreamPublished StreamPublication(int n) {
  const std::string number = std::to_string(n);
  switch (n % 8) {
  case 0:
    return {"plain " + number, "t"};
  case 1:
    return {R"({\"row\":)" + number + R"(,\"cells\":[{\"a\":null},[true,false],\"x\"]})", "t"};
  case 2:
    return {R"(quote \" backslash \\ slash \/ controls \b\f\n\r\t )" + number, "t"};
  case 3:
    return {R"(\u00e9\u4E2D\uD83D\uDE00 )" + number, "t"};
  case 4:
    // é, 中 and 😀 as UTF-8, in the message and in the topic.
    return {"\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 " + number, "\xCF\x84"};
  case 5:
    return {"-" + number + ".25e-3", "t"};
  case 6:
    return {"", "t" + number};
  default:
    std::string text;
    for (int i = 0; i < 100; ++i)
      text += "0123456789";
    return {text + number, "t"};
  }
}

// The request the runtime must read for the n-th publication, sent with the
// message id; every third goes to one application.
std::string StreamRequest(int n, int id) {
  const StreamPublished published = StreamPublication(n);
  std::string payload = R"({)";
  if (n % 3 == 2)
    payload += R"("destinationUuid":"grid-)" + std::to_string(n) + R"(",)";
  payload += R"("message":")" + published.Message + R"(","topic":")" + published.Topic + R"("})";
  return R"({"action":"publish-message","messageId":)" + std::to_string(id) + R"(,"payload":)" +
         payload + "}";
}

// The n-th text the runtime pushes, the fragment size it goes out in (0: one
// frame), and what the message function must be told of it.
struct StreamPushed {
  std::string Text;
  size_t Fragment = 0;
  std::string Told;
};

StreamPushed StreamPush(int n) {
  const std::string number = std::to_string(n);
  const std::string uuid = "app-" + number;
  const std::string from = R"("sourceUuid":")" + uuid + R"(")";
  std::string payload;
  std::string message;
  size_t fragment = 0;
  switch (n % 8) {
  case 0:
    payload = R"({"message":"x )" + number + R"(",)" + from + R"(,"topic":"t"})";
    message = R"("x )" + number + R"(")";
    break;
  case 1:
    payload = R"({"topic":"t",)" + from + R"(,"message":)" + number + "}";
    message = number;
    break;
  case 2:
    payload = "{ " + from + R"( , "message" : -)" + number + R"(.5e+3 , "topic" : "t" })";
    message = "-" + number + ".5e+3";
    break;
  case 3:
    // Compact, members in name order; a repeated name keeps its first value.
    payload = R"({"message": { "b" : [ 1 , 2.50 , { "d" : null , "c" : true } ] , "a" : ")" +
              number + R"(", "B": {}, "a": 0 } ,)" + from + R"(,"topic":"t"})";
    message = R"({"B":{},"a":")" + number + R"(","b":[1,2.50,{"c":true,"d":null}]})";
    break;
  case 4:
    // A string keeps its escapes as written.
    message = R"("esc \" \\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00 )" + number + R"(")";
    payload = R"({"message":)" + message + "," + from + R"(,"topic":"t"})";
    break;
  case 5:
    // 😀, ü and 中 as UTF-8.
    payload = "{\"message\":{\"b\":{\"\xC3\xBC\":\"\xE4\xB8\xAD " + number +
              "\"},\"a\":\"\xF0\x9F\x98\x80\"}," + from + R"(,"topic":"t"})";
    message = "{\"a\":\"\xF0\x9F\x98\x80\",\"b\":{\"\xC3\xBC\":\"\xE4\xB8\xAD " + number + "\"}}";
    break;
  case 6:
    payload = R"({"message":[ )" + number + R"( , true , false , null , [ ] , { } , "" ],)" + from +
              R"(,"topic":"t"})";
    message = "[" + number + R"(,true,false,null,[],{},""])";
    break;
  default: {
    // A long message, in fragments.
    std::string text;
    for (int i = 0; i < 100; ++i)
      text += "abcdefghij";
    message = R"(")" + text + number + R"(")";
    payload = R"({"message":)" + message + "," + from + R"(,"topic":"t"})";
    fragment = 300;
  }
  }
  return {R"({"action":"process-message","payload":)" + payload + "}", fragment,
          uuid + " t " + message};
}

// Whether the texts are those expected; the first place where they differ
// when not.
::testing::AssertionResult StreamSame(const std::vector<std::string>& expected,
                                      const std::vector<std::string>& told) {
  for (size_t i = 0; i < expected.size() && i < told.size(); ++i)
    if (told[i] != expected[i])
      return ::testing::AssertionFailure()
             << "text " << i << ":\n  " << told[i] << "\nexpected\n  " << expected[i];
  if (told.size() != expected.size())
    return ::testing::AssertionFailure() << told.size() << " texts, expected " << expected.size();
  return ::testing::AssertionSuccess();
}

// A bus handle on a READY connection handle to a stand-in runtime, with the
// traffic function set; the receive steps run as the parameter says.
class StreamOnRuntime : public ::testing::TestWithParam<ReceiveMode> {
protected:
  void SetUp() override {
    ASSERT_NE(conn, nullptr);
    corvane_conn_listen(conn, &StreamTraffic);
    // The handle listens to its connection as corvane_conn_connect makes it.
    conn->Connection->Listeners.Insert(conn);
    ASSERT_TRUE(Corvane::Test::MakeReady(*conn->Connection, runtime));
    bus = corvane_bus_create(conn, &told);
    if (Polling())
      return;
    corvane_conn_start(conn);
  }
  void TearDown() override {
    corvane_conn_stop(conn);
    corvane_conn_join(conn);
    corvane_bus_destroy(bus);
    corvane_conn_destroy(conn);
  }

  bool Polling() const { return GetParam() == ReceiveMode::POLLING; }

  // Runs receive steps when the test polls, until the condition holds or
  // the limit passes.
  bool Drive(const std::function<bool()>& condition) {
    return Eventually(
        [&] {
          if (Polling())
            corvane_conn_poll(conn);
          return condition();
        },
        10s);
  }

  Runtime runtime;
  StreamCallbacks told;
  corvane_conn* conn = corvane_conn_create("app", "", runtime.Port(), &told);
  corvane_bus* bus = nullptr;
};

} // namespace

using CBusStreamConcurrency = StreamOnRuntime;

TEST_P(CBusStreamConcurrency, TenThousandPublishesAndPushesKeepEveryTextWholeAndInOrder) {
  constexpr int count = 10000;
  const ConsoleCounts counts;

  std::vector<std::string> requests{
      R"({"action":"subscribe","messageId":1,"payload":{"sourceUuid":"*","topic":"t"}})"};
  std::vector<std::string> pushes;
  std::vector<std::string> messages;
  EXPECT_EQ(corvane_bus_subscribe(bus, "*", "t", &StreamMessage), 0);
  for (int n = 0; n < count; ++n) {
    const StreamPublished published = StreamPublication(n);
    const int id = n + 2;
    const int length = static_cast<int>(published.Message.size());
    const int sent =
        n % 3 == 2 ? corvane_bus_send(bus, ("grid-" + std::to_string(n)).c_str(),
                                      published.Topic.c_str(), published.Message.data(), length)
                   : corvane_bus_publish(bus, published.Topic.c_str(), published.Message.data(),
                                         length);
    ASSERT_EQ(sent, id) << n;
    requests.push_back(StreamRequest(n, id));

    StreamPushed pushed = StreamPush(n);
    runtime.Push(pushed.Text, pushed.Fragment);
    pushes.push_back(std::move(pushed.Text));
    messages.push_back(std::move(pushed.Told));
    if (Polling() && n % 16 == 0)
      corvane_conn_poll(conn);
  }
  // Every request and its acknowledgement, and every push.
  const size_t sent = requests.size();
  const size_t pushed = pushes.size();
  ASSERT_TRUE(Drive([&] {
    return runtime.ReceivedCount() == sent && told.Messages.Count() == pushed &&
           told.Received.Count() == sent + pushed;
  })) << "the runtime read " << runtime.ReceivedCount() << " of " << sent << ", "
      << told.Messages.Count() << " of " << pushed << " messages told, "
      << told.Received.Count() << " of " << sent + pushed << " texts received";

  EXPECT_TRUE(StreamSame(requests, runtime.Received()));
  EXPECT_TRUE(StreamSame(requests, told.Sent.Told()));
  EXPECT_TRUE(StreamSame(messages, told.Messages.Told()));
  // The pushes and the acknowledgements each in the order the runtime sent
  // them; how the two interleave depends on timing.
  std::vector<std::string> acknowledgements;
  for (size_t id = 1; id <= requests.size(); ++id)
    acknowledgements.push_back(R"({"action":"ack","correlationId":)" + std::to_string(id) +
                               R"(,"payload":{"success":true}})");
  std::vector<std::string> pushesReceived;
  std::vector<std::string> acknowledgementsReceived;
  for (std::string& text : told.Received.Told())
    (Runtime::Action(text) == "ack" ? acknowledgementsReceived : pushesReceived)
        .push_back(std::move(text));
  EXPECT_TRUE(StreamSame(pushes, pushesReceived));
  EXPECT_TRUE(StreamSame(acknowledgements, acknowledgementsReceived));
  EXPECT_EQ(counts.Errors(), 0);
  EXPECT_EQ(counts.Warnings(), 0);

  // Requests are shown on the thread that sends them; received texts and
  // messages on the thread of the receive step: the caller's when it polls,
  // the listen thread's otherwise.
  const std::set<std::thread::id> caller{std::this_thread::get_id()};
  EXPECT_EQ(told.Sent.TheThreads(), caller);
  const std::set<std::thread::id> receiving = told.Received.TheThreads();
  EXPECT_EQ(told.Messages.TheThreads(), receiving);
  if (Polling()) {
    EXPECT_EQ(receiving, caller);
  } else {
    ASSERT_EQ(receiving.size(), 1u);
    EXPECT_NE(*receiving.begin(), std::this_thread::get_id());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CBusStreamConcurrency,
                         ::testing::Values(ReceiveMode::POLLING, ReceiveMode::LISTENING),
                         Corvane::Test::ReceiveModeName);
