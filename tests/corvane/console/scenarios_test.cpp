#include "test/api/api_callbacks.h"
#include "test/api/api_scenario.h"
#include "test/console/listen.h"
#include "test/desktop/desktop_scenarios.h"

#include "corvane/corvane.h"
#include "corvane/corvane_conn.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/ready_runtime.h"
#include "support/runtime/runtime.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using Corvane::Test::Acknowledgement;
using Corvane::Test::Runtime;
using namespace std::chrono_literals;

namespace {

// The texts the runtime received with the action, in arrival order.
std::vector<std::string> ScenarioTexts(const Runtime& runtime, const std::string& action) {
  // Runtime::Action gives the outer action of a text, so a wrapped "create-notification" is found
  // under "send-action-to-notifications-center".
  std::vector<std::string> texts;
  for (const std::string& text : runtime.Received())
    if (Runtime::Action(text) == action)
      texts.push_back(text);
  return texts;
}

// The number of texts the runtime received with the action.
size_t ScenarioCount(const Runtime& runtime, const std::string& action) {
  return ScenarioTexts(runtime, action).size();
}

// The digits after "notificationId": in the text; empty when there are none.
std::string ScenarioNotificationId(const std::string& text) {
  const std::string name = "\"notificationId\":";
  const size_t at = text.find(name);
  if (at == std::string::npos)
    return "";
  const size_t from = at + name.size();
  // For "notificationId":12, at the start of a text, from is 17 and the first other character is
  // at 19, so two digits are taken. When the digits run to the end, find_first_not_of gives npos
  // and the length is larger than the rest, which substr cuts to size. A value that doesn't start
  // with a digit gives an empty string.
  return text.substr(from, text.find_first_not_of("0123456789", from) - from);
}

} // namespace

TEST(ApiScenarioConcurrency, ConnectsAndSubscribesOnce) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  testing::internal::CaptureStdout();
  Corvane::Test::ApiTest("127.0.0.1", runtime.Port(), 5);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("ConnCallbacks::Status - CONNECT\n"), std::string::npos);
  EXPECT_NE(printed.find("ConnCallbacks::Status - READY\n"), std::string::npos);
  EXPECT_NE(printed.find("ConnCallbacks::Listener - event: 0, msg: {"), std::string::npos);
  // ApiTest may return before the runtime has read the request, so the count below would be too
  // low without this wait.
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasAction("subscribe")));
  const std::vector<std::string> subscriptions = ScenarioTexts(runtime, "subscribe");
  // A fatal check, because the next lines index the first element.
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_NE(subscriptions[0].find(R"("sourceUuid":"grid")"), std::string::npos);
  EXPECT_NE(subscriptions[0].find(R"("topic":"onSelect")"), std::string::npos);
}

// Each query gets an answer of its own, so the lines show which answer went
// under which header.
TEST(SystemScenarioConcurrency, PrintsEachQueryWithItsAnswer) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  // The answers are set by message id before the scenario starts, so this relies on the six
  // queries taking the ids 1 to 6 in order.
  for (int id = 1; id <= 6; ++id)
    runtime.SetAcknowledgement(
        id, Acknowledgement::Raw(R"({"action":"ack","correlationId":)" + std::to_string(id) +
                                 R"(,"payload":{"answer":)" + std::to_string(id) +
                                 R"(,"success":true}})"));
  testing::internal::CaptureStdout();
  Corvane::Test::SystemTest("127.0.0.1", runtime.Port());
  const std::string printed = testing::internal::GetCapturedStdout();
  // In the order of the message ids: the query with id 3 is headers[2], so
  // {"answer":3,"success":true} must follow "GetAllApplications:".
  const char* headers[] = {"GetVersion",         "GetAllWindows",
                           "GetAllApplications", "GetCommandLineArguments",
                           "GetConfig",          "GetProcessList"};
  size_t from = 0;
  for (int id = 1; id <= 6; ++id) {
    const std::string line = std::string(headers[id - 1]) + ":\n{\"answer\":" + std::to_string(id) +
                             ",\"success\":true}\n";
    const size_t at = printed.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << " after " << from << " in\n" << printed;
    // Moving past the match makes the next header come later in the output; a swapped pair would
    // not be found.
    from = at + line.size();
  }
  EXPECT_NE(printed.find("disconnected\n", from), std::string::npos);
}

// Nothing listens: each query ends unsent, within a second, with an empty
// answer.
TEST(SystemScenarioConcurrency, PrintsEmptyAnswersWithoutARuntime) {
  const uint16_t port = Sorrel::Test::ClosedPort().Port();
  Sorrel::Test::ErrorCapture errors;
  testing::internal::CaptureStdout();
  const auto start = std::chrono::steady_clock::now();
  Corvane::Test::SystemTest("127.0.0.1", port);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string printed = testing::internal::GetCapturedStdout();
  // Six queries of at most a second each give the limit for the whole run.
  EXPECT_LT(took, 6s);
  size_t from = 0;
  for (const char* header : {"GetVersion", "GetAllWindows", "GetAllApplications",
                             "GetCommandLineArguments", "GetConfig", "GetProcessList"}) {
    // An empty answer still ends its line, so the header is followed by a blank one.
    const std::string line = std::string(header) + ":\n\n";
    const size_t at = printed.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << " after " << from << " in\n" << printed;
    from = at + line.size();
  }
  EXPECT_NE(printed.find("disconnected\n", from), std::string::npos);
  const std::vector<std::string> messages = Sorrel::Test::LogMessages(errors.Text());
  // One such message is enough; how often the failed connection is logged is left open.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "Connection::Connect - WebSockets server not available\n"),
            messages.end());
}

// Every pass but the hundredth and the two-hundredth asks for one window
// operation, maximize and minimize in turn.
TEST(ConnectScenarioConcurrency, AlternatesWindowRequestsAndSkipsEveryHundredthPass) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  testing::internal::CaptureStdout();
  // Of 250 passes the 100th and the 200th ask for nothing, which leaves the 248 requests awaited
  // below.
  Corvane::Test::ConnectTest("127.0.0.1", runtime.Port(), 250, 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("DesktopListener::OnState - state: 2\n"), std::string::npos);
  std::vector<std::string> actions;
  ASSERT_TRUE(Sorrel::Test::Eventually([&] {
    // Each try reads the runtime's whole log again, so the list has to start empty or earlier
    // requests would be counted twice.
    actions.clear();
    for (const std::string& text : runtime.Received()) {
      const std::string action = Runtime::Action(text);
      if (action == "maximize-window" || action == "minimize-window")
        actions.push_back(action);
    }
    return actions.size() >= 248;
  }));
  // The wait accepts 248 or more; this check refuses a surplus.
  ASSERT_EQ(actions.size(), 248u);
  // The turn goes by requests, not passes. Pass 99 sends index 98, a maximize; pass 100 is
  // skipped; pass 101 sends index 99, which must be a minimize.
  for (size_t index = 0; index < actions.size(); ++index)
    EXPECT_EQ(actions[index], index % 2 == 0 ? "maximize-window" : "minimize-window") << index;
}

TEST(NotificationScenarioConcurrency, RegistersItsConsumerAndMessagesItsNotification) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  testing::internal::CaptureStdout();
  Corvane::Test::NotificationTest("127.0.0.1", runtime.Port(), 3, 10);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Other threads' trace lines may come between them.
  size_t from = 0;
  for (const char* type : {"error", "message", "close"}) {
    const std::string line =
        std::string("NotificationConsumer::OnRegister - topic: notification, type: ") + type + "\n";
    const size_t at = printed.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << " after " << from << " in\n" << printed;
    from = at + line.size();
  }

  // Every request of the notification names the id its creation took.
  std::vector<std::string> wrapped;
  // Four requests are expected: one that creates the notification and three messages. The list is
  // replaced on each try, so it ends as the last view of the log.
  ASSERT_TRUE(Sorrel::Test::Eventually([&] {
    wrapped = ScenarioTexts(runtime, "send-action-to-notifications-center");
    return wrapped.size() >= 4;
  }));
  ASSERT_EQ(wrapped.size(), 4u);
  ASSERT_NE(wrapped[0].find(R"("action":"create-notification")"), std::string::npos);
  const std::string created = ScenarioNotificationId(wrapped[0]);
  // Without this check a missing id would pass below, since the helper gives an empty string for
  // every text without one and those compare equal.
  ASSERT_FALSE(created.empty()) << wrapped[0];
  for (size_t index = 1; index < wrapped.size(); ++index) {
    EXPECT_NE(wrapped[index].find(R"("action":"send-notification-message")"), std::string::npos);
    EXPECT_NE(wrapped[index].find(R"("message":"Hello World")"), std::string::npos);
    EXPECT_EQ(ScenarioNotificationId(wrapped[index]), created) << wrapped[index];
  }
}

// The second registration of a type on the same event handle is refused,
// so the listener counts the type once.
TEST(EventCallbacksConcurrency, TwoRegistrationsOfATypeCountOne) {
  Runtime runtime;
  corvane_conn* conn = corvane_conn_create("app", nullptr, 0, nullptr);
  // The handle was created with port 0, because MakeReady ties its connection to the runtime
  // itself.
  ASSERT_TRUE(Corvane::Test::MakeReady(*conn->Connection, runtime));
  corvane_win* win = corvane_win_create(conn, "u", "n");
  Corvane::Test::EventCounts counts;
  corvane_event* event = corvane_event_create(corvane_win_events(win), &counts);
  // The listener is set before the registrations, so it is in place when the first event arrives.
  corvane_event_listen(event, &Corvane::Test::EventCallbacks::Listener);
  testing::internal::CaptureStdout();
  corvane_event_register(event, WINDOW_MINIMIZED);
  corvane_event_register(event, WINDOW_MINIMIZED);
  // The connection has no listen thread here, so the listener runs inside the poll and the map is
  // touched by this thread alone.
  const auto counted = [&] {
    corvane_conn_poll(conn);
    return static_cast<bool>(counts.Select(WINDOW_MINIMIZED));
  };
  const bool told = Sorrel::Test::Eventually(counted);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  // One more poll gives a wrongly repeated count the chance to show before the value is compared.
  corvane_conn_poll(conn);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(told);
  EXPECT_EQ(counts.Select(WINDOW_MINIMIZED).Reference().Value.Value(), 1);
  // The refused registration must not reach the runtime either.
  EXPECT_EQ(ScenarioCount(runtime, "subscribe-to-desktop-event"), 1u);
  corvane_event_destroy(event);
  corvane_win_destroy(win);
  corvane_conn_destroy(conn);
}

TEST(ListenScenarioConcurrency, PrintsEachPeerAndReturnsAfterTheLast) {
  const Sorrel::Network::Address where = Sorrel::Test::ClosedPort();
  testing::internal::CaptureStdout();
  // ListenTest blocks until its two peers have come, so it needs a thread of its own while this
  // one plays the peers.
  std::thread listening([&] { Corvane::Test::ListenTest(where.Port(), 2); });
  int connected = 0;
  {
    // Connections refused before it listens write error lines.
    Sorrel::Test::ErrorCapture quiet;
    // The listener may not be up yet, so each peer retries, with a new socket for every attempt.
    for (int peer = 0; peer < 2; ++peer)
      if (Sorrel::Test::Eventually([&] {
            Sorrel::Network::Socket client;
            return client.Connect(where);
          }))
        ++connected;
  }
  // Joining before the capture is read makes sure that both lines have been written.
  listening.join();
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(connected, 2);
  const std::string line = "Connection from: 127.0.0.1\n";
  // Holds for exactly two adjacent lines. The line is 27 characters long, so two of them at the
  // start are found at 0 and 27. A single line is found at the same place by both searches and
  // fails.
  EXPECT_EQ(printed.find(line), printed.rfind(line) - line.size()) << printed;
  EXPECT_NE(printed.find(line), std::string::npos) << printed;
}

TEST(ListenScenario, ReturnsAtOnceWhenThePortIsTaken) {
  Sorrel::Test::LoopbackListener taken;
  Sorrel::Test::ErrorCapture errors;
  // Runs on the test's own thread: if it waited for peers despite the failed bind, the test would
  // never end.
  Corvane::Test::ListenTest(taken.Address.Port(), 2);
  const std::vector<std::string> messages = Sorrel::Test::LogMessages(errors.Text());
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const std::string& message) {
                           // Only the start of the message is compared, as the rest may vary.
                           return message.rfind("Socket::Bind - Could not bind", 0) == 0;
                         }),
            messages.end());
}
