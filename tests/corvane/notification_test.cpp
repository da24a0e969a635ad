/*
 * Tests Notification in two ways: through the fixture's connection, comparing the texts the
 * runtime received with whole envelopes, and by handing messages straight to OnMessage. Texts
 * reach the runtime apart from the calls that send them, so the tests wait for a count or an
 * acknowledgement before they read Received. Two numbers must not be confused: messageId counts
 * the requests on a connection, while notificationId is the notification's own Id. Hearing objects
 * stand in as consumers and record what they are told.
 */
#include "corvane/notification.h"

#include "support/console_capture.h"
#include "support/ready_runtime.h"
#include "support/recording_provider.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Hearing;
using Corvane::Test::ReadyRuntime;
using Corvane::Test::Runtime;
using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::Of;
using Sorrel::Test::Text;

namespace {

using NotificationConcurrency = ReadyRuntime;

// Builds the expected envelope around a request. The outer action is the same for each request and
// the inner one names it; payload has to be JSON already, with its names in order, because the
// texts are compared whole.
std::string Wrapped(int64_t id, const std::string& action, const std::string& payload) {
  return R"({"action":"send-action-to-notifications-center","messageId":)" + std::to_string(id) +
         R"(,"payload":{"action":")" + action + R"(","payload":)" + payload + "}}";
}

// Reads the text into an envelope and calls OnMessage on the test's own thread, so its effects can
// be checked as soon as it returns.
int32_t Feed(Notification& note, const std::string& text) {
  Message message{Of(text)};
  return note.OnMessage(message);
}

} // namespace

TEST_F(NotificationConcurrency, CreationIsSentAtOnceWithItsOwnIdAndTimeoutAsText) {
  // The timeout travels as a JSON string even when it is a number: -1 becomes "never", while 0
  // stays "0".
  struct Case {
    int32_t Timeout;
    const char* Sent;
  } cases[] = {{-1, "never"}, {30000, "30000"}, {0, "0"}};
  std::vector<std::unique_ptr<Notification>> notes;
  for (const Case& c : cases)
    notes.push_back(std::make_unique<Notification>(&connection, String("u"), String("m"), c.Timeout));
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(3)));
  const std::vector<std::string> texts = runtime.Received();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(notes[i]->Id, notes[0]->Id + static_cast<int32_t>(i));
    // The runtime has the request, but the state stays 1 until the connection is started below;
    // only then does it turn 2, at a moment the test has to poll for.
    EXPECT_EQ(notes[i]->State(), 1);
    EXPECT_EQ(texts[i], Wrapped(static_cast<int64_t>(i) + 1, "create-notification",
                                R"({"message":"m","notificationId":)" +
                                    std::to_string(notes[i]->Id) + R"(,"timeout":")" +
                                    cases[i].Sent + R"(","url":"u"})"));
  }
  connection.Start();
  EXPECT_TRUE(Sorrel::Test::Eventually([&] {
    for (auto& note : notes)
      if (note->State() != 2)
        return false;
    return true;
  }));
}

TEST_F(NotificationConcurrency, EachRequestCarriesItsOwnNotificationsId) {
  Notification first(&connection, String("u"), String("m"), -1);
  Notification second(&connection, String("u"), String("m"), -1);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  {
    // Sent when its last handle goes.
    Task closing = first.Close(String("bye"));
    // Still the two creations: Close has made the task but sent nothing. The request goes out as
    // closing leaves this scope, ahead of the two below, which gives the messageIds 3, 4 and 5.
    EXPECT_EQ(runtime.ReceivedCount(), 2u);
  }
  // Sync returns with the acknowledgement, so the runtime has the request by then and the count of
  // 5 needs no further wait.
  EXPECT_EQ(first.SendMessage(String("hi")).Sync().Flags(), ACK_ACTION | ACK_SUCCESS);
  EXPECT_EQ(second.SendToApplication(String("to app")).Sync().Flags(), ACK_ACTION | ACK_SUCCESS);
  const std::vector<std::string> texts = runtime.Received();
  ASSERT_EQ(texts.size(), 5u);
  const std::string firstId = std::to_string(first.Id);
  EXPECT_EQ(texts[2], Wrapped(3, "close-notification",
                              R"({"message":"bye","notificationId":)" + firstId + "}"));
  EXPECT_EQ(texts[3], Wrapped(4, "send-notification-message",
                              R"({"message":"hi","notificationId":)" + firstId + "}"));
  EXPECT_EQ(texts[4], Wrapped(5, "send-application-message",
                              R"({"message":"to app","notificationId":)" +
                                  std::to_string(second.Id) + "}"));
}

TEST_F(NotificationConcurrency, RegistrationIsLocalAndKeepsTheFirstConsumer) {
  Notification note(&connection, String("u"), String("m"), -1);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  Hearing first;
  Hearing second;
  note.Register(&first, 3);
  // Type 3 already has a consumer, so second is not taken and first is told of a registration
  // again. Type 6 has no name and is ignored. The first Unregister names second but still removes
  // first, which hears it; the repeat finds nothing to remove.
  note.Register(&second, 3);
  note.Register(&first, 6);
  note.Unregister(&second, 3);
  note.Unregister(&second, 3);
  EXPECT_EQ(first.Heard, (std::vector<std::string>{"register {notification,error,,}",
                                                   "register {notification,error,,}",
                                                   "unregister {notification,error,,}"}));
  EXPECT_TRUE(second.Heard.empty());
  // This request gives the count a fixed end: the creation and this close make 2, so registering
  // sent nothing.
  note.Close(String("x")).Sync();
  EXPECT_EQ(runtime.ReceivedCount(), 2u);
  EXPECT_EQ(note.EventName(6), nullptr);
  EXPECT_EQ(note.EventIndex(String("SHOW")), 5);
}

TEST(Notification, ItsEventsReachTheObserversOfTheRegisteredConsumer) {
  Connection connection{String("app"), String(), 0};
  Notification note(&connection, String("u"), String("m"), -1);
  Notification other(&connection, String("u"), String("m"), -1);
  Hearing hearing;
  hearing.AddObserver(&hearing);
  note.Register(&hearing, 4);
  // Register was heard too; clearing leaves only events for the final comparison.
  hearing.Heard.clear();
  const std::string id = std::to_string(note.Id);
  // The names are in order and without spaces, so the text is the same after being read and
  // written, and can be compared at the end.
  const std::string message =
      R"({"payload":{"notificationId":)" + id + R"(},"type":"message","x":1})";
  // Verdict is 0 where the notification deals with the message, either delivering it or logging
  // that a payload is missing. It is 1 for a different id, for a click, which has no consumer
  // registered, and for another action.
  struct Case {
    std::string Text;
    int32_t Verdict;
    const char* Line; // null: none
  } cases[] = {
      {R"({"action":"process-notification-event","payload":)" + message + "}", 0, nullptr},
      {R"({"action":"process-notification-event","payload":{"payload":{"notificationId":0},"type":"message"}})",
       1, nullptr},
      {R"({"action":"process-notification-event","payload":{"payload":{"notificationId":)" +
           std::to_string(other.Id) + R"(},"type":"message"}})",
       1, nullptr},
      {R"({"action":"process-notification-event","payload":{"payload":{"notificationId":)" + id +
           R"(},"type":"click"}})",
       1, nullptr},
      {R"({"action":"process-notification-event"})", 0,
       "Notification::OnMessage - missing payload in message: "},
      {R"({"action":"process-notification-event","payload":{"type":"message"}})", 0,
       "Notification::OnMessage - missing notification payload in message: "},
      {R"({"action":"process-message","payload":{}})", 1, nullptr},
  };
  for (const Case& c : cases) {
    ErrorCapture capture;
    EXPECT_EQ(Feed(note, c.Text), c.Verdict) << c.Text;
    const std::vector<std::string> lines = LogMessages(capture.Text());
    if (c.Line) {
      ASSERT_EQ(lines.size(), 1u) << c.Text;
      // Searching backwards from position 0 matches a prefix only; what follows it in the line is
      // left open.
      EXPECT_EQ(lines[0].rfind(c.Line, 0), 0u) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty()) << c.Text;
    }
  }
  EXPECT_EQ(hearing.Heard,
            std::vector<std::string>{"event {notification,message,,} " + message});
}

TEST_F(NotificationConcurrency, TextsThatWouldBreakTheirJsonStringAreNeverSent) {
  ConsoleCounts counts;
  // Unescaped, this text would end its JSON string and add a member x. The creation is refused
  // with one error, and the object remains usable with its state at 1.
  Notification quoted(&connection, String(R"(u","x":"y)"), String("m"), -1);
  EXPECT_EQ(counts.Errors(), 1);
  Notification note(&connection, String("u"), String("m"), -1);
  // A request that cannot be written gets no acknowledgement, so Sync ends with ACK_IGNORED
  // instead of waiting for one.
  EXPECT_EQ(note.Close(String(R"(a"b)")).Sync().Flags(), ACK_IGNORED);
  EXPECT_EQ(counts.Errors(), 2);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  EXPECT_EQ(Runtime::Action(runtime.Received()[0]), "send-action-to-notifications-center");
  EXPECT_NE(runtime.Received()[0].find(R"("notificationId":)" + std::to_string(note.Id)),
            std::string::npos);
  EXPECT_EQ(runtime.ReceivedCount(), 1u);
  EXPECT_EQ(quoted.State(), 1);
}
