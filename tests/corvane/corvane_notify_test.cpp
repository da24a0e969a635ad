#include "corvane/corvane_notify.h"

#include "support/ready_runtime.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::MakeReady;
using Corvane::Test::Runtime;

namespace {

// A connection handle that is READY on a stand-in runtime.
class CNotifyConcurrency : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(MakeReady(*conn->Connection, runtime)); }
  // Runs before the members are destroyed, so the connection goes while the runtime it talks to
  // still exists.
  void TearDown() override { corvane_conn_destroy(conn); }

  Runtime runtime;
  corvane_conn* conn = corvane_conn_create("app", nullptr, 0, nullptr);
};

std::vector<std::string> NotifyHeard;

// Joins topic, type and flag into one string, so a single comparison covers the call count and the
// arguments, as in "notification 4 0".
int NotifyListening(corvane_event*, const char* topic, int type, const char*, const char*, int flag) {
  NotifyHeard.push_back(std::string(topic) + " " + std::to_string(type) + " " + std::to_string(flag));
  return 0;
}

} // namespace

TEST(CNotify, NullHandlesAnswerNull) {
  EXPECT_EQ(corvane_notify_create(nullptr, "u", "m", -1), nullptr);
  EXPECT_EQ(corvane_notify_events(nullptr), nullptr);
  EXPECT_EQ(corvane_notify_close(nullptr, "m", nullptr), nullptr);
  EXPECT_EQ(corvane_notify_send(nullptr, "m", nullptr), nullptr);
  EXPECT_EQ(corvane_notify_send_to_app(nullptr, "m", nullptr), nullptr);
  corvane_notify_destroy(nullptr);
}

TEST_F(CNotifyConcurrency, CreationRequestsAndLocalRegistrationEndToEnd) {
  corvane_notify* first = corvane_notify_create(conn, "https://host/a.html", nullptr, -1);
  corvane_notify* second = corvane_notify_create(conn, "https://host/b.html", "m", 30000);
  // Requests arrive asynchronously, so both must be in before the first text is read.
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  const std::string firstId = std::to_string(first->Notification->Id);
  EXPECT_EQ(runtime.Received()[0],
            R"({"action":"send-action-to-notifications-center","messageId":1,"payload":{"action":"create-notification","payload":{"message":"","notificationId":)" +
                firstId + R"(,"timeout":"never","url":"https://host/a.html"}}})");

  corvane_events* events = corvane_notify_events(first);
  EXPECT_EQ(corvane_notify_events(first), events);
  corvane_event* event = corvane_event_create(events, nullptr);
  corvane_event_listen(event, NotifyListening);
  NotifyHeard.clear();
  corvane_event_register(event, 4);
  EXPECT_EQ(NotifyHeard, std::vector<std::string>{"notification 4 0"});
  // The lookup ignores case: "Message" here and "message" below name the same type.
  EXPECT_EQ(corvane_event_type(event, "Message"), 4);

  // Sent only when the unrun handle goes, and with the first one's id.
  corvane_task* sending = corvane_notify_send(first, "hi", nullptr);
  corvane_task* closing = corvane_notify_close(first, "bye", nullptr);
  // Still the two creations: neither the registration nor the two unrun tasks has sent anything.
  EXPECT_EQ(runtime.ReceivedCount(), 2u);
  corvane_task_destroy(sending);
  // Runs the close and waits for its answer. The send went out when its handle was destroyed, so
  // it has messageId 3 and the close has 4.
  corvane_task_sync(closing);
  EXPECT_EQ(closing->Task.Flags(), ACK_ACTION | ACK_SUCCESS);
  const std::vector<std::string> texts = runtime.Received();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2],
            R"({"action":"send-action-to-notifications-center","messageId":3,"payload":{"action":"send-notification-message","payload":{"message":"hi","notificationId":)" +
                firstId + "}}}");
  EXPECT_EQ(texts[3],
            R"({"action":"send-action-to-notifications-center","messageId":4,"payload":{"action":"close-notification","payload":{"message":"bye","notificationId":)" +
                firstId + "}}}");
  corvane_task_destroy(closing);
  corvane_notify_destroy(second);
  corvane_notify_destroy(first);
  // The event handle outlives its notification; the type that was 4 now answers -1.
  EXPECT_EQ(corvane_event_type(event, "message"), -1);
  corvane_event_destroy(event);
}
