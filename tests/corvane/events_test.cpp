/*
 * Checks how requests, acknowledgements and desktop events pass through the Events filter. A
 * request gets an id when it is sent, an acknowledgement names that id to complete the waiting
 * task or handler, and a desktop event is routed by the key made of its four texts. The
 * EventsFilter tests feed texts straight into a RecordingProvider and read ids from its list of
 * sendings, while EventsConcurrency uses a READY connection with a runtime that receives the
 * texts. OnMessage answers 0 when it has taken a message and 1 when the message passes on.
 */
#include "corvane/events.h"

#include "corvane/bus.h"
#include "corvane/notification.h"
#include "corvane/window.h"

#include "support/console_capture.h"
#include "support/ready_runtime.h"
#include "support/recording_provider.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Hearing;
using Corvane::Test::ReadyRuntime;
using Corvane::Test::RecordingProvider;
using Corvane::Test::Runtime;
using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::Text;

namespace {

// No test here starts the connection: the provider keeps what it would send, and the tests play
// the runtime's part by feeding it answers. The provider is given the connection's address, so the
// connection is declared first.
class EventsFilter : public ::testing::Test {
protected:
  Connection connection{String("app"), String(), 0};
  RecordingProvider provider{&connection};
};

// Providers of the other kinds of request on a READY connection: a window
// and a bus.
class EventsConcurrency : public ReadyRuntime {
protected:
  Window window{&connection, String("u"), String("n")};
  Bus bus{&connection};
  // These two only fill the arguments of Subscribe, Unsubscribe and SendWithAck; what they hear is
  // not checked.
  Hearing consumer;
  AckHandler handler;
};

// The id is pasted in unquoted, so the caller decides its JSON type: 7 gives a number, while "7"
// with its quotes gives a string.
std::string AckText(const std::string& id, const std::string& payload) {
  return R"({"action":"ack","correlationId":)" + id + R"(,"payload":)" + payload + "}";
}

std::string DesktopEvent(const std::string& payload) {
  return R"({"action":"process-desktop-event","payload":)" + payload + "}";
}

} // namespace

TEST(Event, KeyJoinsTheFourTexts) {
  // The order is topic, type, uuid, name, which differs from the name order in which a payload
  // prints the same members.
  EXPECT_EQ(Text(Event(String("window"), String("shown"), String("a"), String("w")).Key()),
            "{window,shown,a,w}");
  EXPECT_EQ(Text(Event().Key()), "{,,,}");
}

// An acknowledgement counts as a success only if its payload is an object with a success member;
// without one, the task fails with whatever reason is given, or an empty one. A deprecated member
// adds a log line but leaves the outcome alone. An id of the wrong type, or one that nobody waits
// for, is not taken.
TEST_F(EventsFilter, AcknowledgementsCompleteTheirTaskAndLogWhatWentWrong) {
  struct Case {
    std::string Id; // "" for the task's own id
    std::string Payload;
    int32_t Verdict;
    int32_t Flags; // -1: still pending
    std::vector<std::string> Lines;
  } cases[] = {
      {"", R"({"success":true})", 0, ACK_ACTION | ACK_SUCCESS, {}},
      {"", R"({"success":false,"reason":"r"})", 0, ACK_ACTION | ACK_FAILURE,
       {"Events::OnMessage - failed to perform action: r\n"}},
      {"", R"({"reason":"r"})", 0, ACK_ACTION | ACK_FAILURE,
       {"Events::OnMessage - failed to perform action: r\n"}},
      {"", R"({})", 0, ACK_ACTION | ACK_FAILURE, {"Events::OnMessage - failed to perform action: \n"}},
      {"", R"({"deprecated":1,"success":true})", 0, ACK_ACTION | ACK_SUCCESS,
       {"Events::OnMessage - subscribed to deprecated event: {\"deprecated\":1,\"success\":true}\n"}},
      {"", R"([1])", 0, ACK_ACTION | ACK_FAILURE, {"Events::OnMessage - missing payload: "}},
      {"string", R"({"success":true})", 1, -1, {}},
      {"999", R"({"success":true})", 1, -1, {}},
  };
  for (const Case& c : cases) {
    Task task;
    provider.Request(task, String("act"), Task());
    task.Async();
    // Read after Async, so the last sending is this round's request and carries the id to
    // acknowledge.
    const int32_t id = provider.Sent().back().Id;
    // For id 7 the three forms are 7, "7" in quotes, and 999, which no task here has.
    const std::string named = c.Id.empty()       ? std::to_string(id)
                              : c.Id == "string" ? "\"" + std::to_string(id) + "\""
                                                 : c.Id;
    // Started just before the feed, so the lines compared come from this acknowledgement alone.
    ErrorCapture capture;
    EXPECT_EQ(provider.Feed(AckText(named, c.Payload)), c.Verdict) << c.Payload;
    std::vector<std::string> lines = LogMessages(capture.Text());
    // A missing payload line ends in the message's text.
    for (std::string& line : lines)
      if (line.rfind("Events::OnMessage - missing payload: ", 0) == 0)
        line.resize(std::string("Events::OnMessage - missing payload: ").size());
    EXPECT_EQ(lines, c.Lines) << c.Payload;
    // The acknowledgement was not taken, so the task must still be waiting. A proper one then
    // completes it before the round ends.
    if (c.Flags < 0) {
      EXPECT_TRUE(task.IsPending());
      provider.Ack(id, R"({"success":true})");
    } else {
      EXPECT_EQ(task.Flags(), c.Flags) << c.Payload;
    }
  }
  // Other actions, and texts that are no JSON object, pass on.
  EXPECT_EQ(provider.Feed(R"({"action":"process-message","payload":{}})"), 1);
  // The action is matched by exact case, unlike the names in the event tables.
  EXPECT_EQ(provider.Feed(R"({"action":"ACK","correlationId":1,"payload":{}})"), 1);
}

// A received envelope's text is in its printed form; the filter reads any
// other text of an envelope whose action is "ack" the same, through the
// parser.
TEST_F(EventsFilter, AcknowledgementsInAnyLayoutCompleteAlike) {
  struct Case {
    std::string Text; // ID stands for the task's id
    int32_t Verdict;
    int32_t Flags; // -1: still pending
    // A payload that is not in printed form is logged as printed anew, with names in order and
    // spaces gone: [ ] becomes []. The deprecated line comes ahead of the failure line.
    std::vector<std::string> Lines;
  } cases[] = {
      {R"( { "payload" : { "success" : true } , "correlationId" : ID , "action" : "ack" } )", 0,
       ACK_ACTION | ACK_SUCCESS, {}},
      {R"({"correlationId":ID,"payload":{"success":false, "reason":"r","deprecated":[ ]}})", 0,
       ACK_ACTION | ACK_FAILURE,
       {"Events::OnMessage - subscribed to deprecated event: {\"deprecated\":[],\"reason\":\"r\",\"success\":false}\n",
        "Events::OnMessage - failed to perform action: r\n"}},
      {R"({"correlationId" : ID, "payload" : [ ]})", 0, ACK_ACTION | ACK_FAILURE,
       {"Events::OnMessage - missing payload: "}},
      {R"({"correlationId" : "ID", "payload" : {}})", 1, -1, {}},
      {R"([ID])", 1, -1, {}},
  };
  for (const Case& c : cases) {
    Task task;
    provider.Request(task, String("act"), Task());
    task.Async();
    const int32_t id = provider.Sent().back().Id;
    std::string text = c.Text;
    // The search is for capitals, so the "Id" in correlationId is not hit. Every text here
    // contains ID; without it, replace would throw.
    text.replace(text.find("ID"), 2, std::to_string(id));
    Message message;
    message.Set("action", Value(String("ack")));
    // Replaces only the text and leaves the action set above. That is how texts without an
    // "action" member, or not even an object, still reach the acknowledgement code.
    static_cast<String&>(message) = Sorrel::Test::Of(text);
    ErrorCapture capture;
    EXPECT_EQ(provider.OnMessage(message), c.Verdict) << text;
    std::vector<std::string> lines = LogMessages(capture.Text());
    for (std::string& line : lines)
      if (line.rfind("Events::OnMessage - missing payload: ", 0) == 0)
        line.resize(std::string("Events::OnMessage - missing payload: ").size());
    EXPECT_EQ(lines, c.Lines) << text;
    if (c.Flags < 0) {
      EXPECT_TRUE(task.IsPending());
      provider.Ack(id, R"({"success":true})");
    } else {
      EXPECT_EQ(task.Flags(), c.Flags) << text;
    }
  }
}

// Acknowledgements the runtime should not send, and payloads too large or
// too deep to be read where they stand, complete as the others do: the
// task's result is the payload's printed text, byte for byte, whichever way
// the envelope was read.
TEST_F(EventsFilter, OddAcknowledgementsAndLargePayloadsCompleteAlike) {
  std::string many; // 20 members before the ones the filter reads
  // The names a10 to a29 sort before deprecated, reason and success, so the payload is already in
  // printed order and can be compared with the result unchanged. The trailing comma requires
  // another member to follow.
  for (int i = 10; i < 30; ++i)
    many += "\"a" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Forty arrays, one inside the other, around a single 1.
  std::string deep = "1";
  for (int i = 0; i < 40; ++i)
    deep = "[" + deep + "]";
  // Only false itself, or a missing success member, makes a failure: the string "false" and null
  // both complete as ACK_SUCCESS. A reason is logged with its escapes as they stand in the text,
  // not decoded.
  struct Case {
    std::string Members; // after "action"; ID stands for the task's id
    int32_t Verdict;
    int32_t Flags; // -1: still pending
    // Empty where no payload object was found; not compared while the task is pending.
    std::string Result;
    std::vector<std::string> Lines; // MESSAGE stands for the envelope's text
  } cases[] = {
      {R"("correlationId":ID)", 0, ACK_ACTION | ACK_FAILURE, "",
       {"Events::OnMessage - missing payload: MESSAGE\n"}},
      {R"("correlationId":ID,"payload":null)", 0, ACK_ACTION | ACK_FAILURE, "",
       {"Events::OnMessage - missing payload: MESSAGE\n"}},
      {R"("correlationId":ID,"payload":"{}")", 0, ACK_ACTION | ACK_FAILURE, "",
       {"Events::OnMessage - missing payload: MESSAGE\n"}},
      {R"("payload":{"success":true})", 1, -1, "", {}},
      {R"("correlationId":true,"payload":{"success":true})", 1, -1, "", {}},
      {R"("correlationId":ID,"payload":{"reason":7,"success":"false"})", 0, ACK_ACTION | ACK_SUCCESS,
       R"({"reason":7,"success":"false"})", {}},
      {R"("correlationId":ID,"payload":{"reason":{"a":"r"},"success":null})", 0,
       ACK_ACTION | ACK_SUCCESS, R"({"reason":{"a":"r"},"success":null})", {}},
      {R"("correlationId":ID,"payload":{"reason":"\"q\"\u00e9","success":false})", 0,
       ACK_ACTION | ACK_FAILURE, R"({"reason":"\"q\"\u00e9","success":false})",
       {"Events::OnMessage - failed to perform action: \\\"q\\\"\\u00e9\n"}},
      {R"("correlationId":ID,"payload":{)" + many + R"("reason":"r","success":false})", 0,
       ACK_ACTION | ACK_FAILURE, "{" + many + R"("reason":"r","success":false})",
       {"Events::OnMessage - failed to perform action: r\n"}},
      {R"("correlationId":ID,"payload":{)" + many + R"("deprecated":0,"success":true})", 0,
       ACK_ACTION | ACK_SUCCESS, "{" + many + R"("deprecated":0,"success":true})",
       {"Events::OnMessage - subscribed to deprecated event: {" + many +
        "\"deprecated\":0,\"success\":true}\n"}},
      {R"("correlationId":ID,"payload":{"data":)" + deep + R"(,"success":true})", 0,
       ACK_ACTION | ACK_SUCCESS, R"({"data":)" + deep + R"(,"success":true})", {}},
  };
  // Runs the whole table twice, first with envelopes read by Construct and then by Receive,
  // against the same expectations.
  for (const bool receive : {false, true})
    for (const Case& c : cases) {
      Task task;
      provider.Request(task, String("act"), Task());
      task.Async();
      const int32_t id = provider.Sent().back().Id;
      std::string text = R"({"action":"ack",)" + c.Members + "}";
      // Two of the cases carry no ID, so the search may come back empty.
      if (const size_t at = text.find("ID"); at != std::string::npos)
        text.replace(at, 2, std::to_string(id));
      Message message;
      String given = Sorrel::Test::Of(text);
      ASSERT_TRUE(receive ? message.Receive(given) : message.Construct(given)) << text;
      ErrorCapture capture;
      EXPECT_EQ(provider.OnMessage(message), c.Verdict) << text;
      std::vector<std::string> lines = c.Lines;
      // A missing payload line quotes the entire envelope, which is known only once the id has
      // been filled in. The 7 is the length of MESSAGE.
      for (std::string& line : lines)
        if (const size_t at = line.find("MESSAGE"); at != std::string::npos)
          line.replace(at, 7, text);
      EXPECT_EQ(LogMessages(capture.Text()), lines) << text;
      if (c.Flags < 0) {
        EXPECT_TRUE(task.IsPending());
        provider.Ack(id, R"({"success":true})");
      } else {
        EXPECT_EQ(task.Flags(), c.Flags) << text;
        EXPECT_EQ(Text(task.Result()), c.Result) << text;
      }
    }
}

TEST_F(EventsFilter, SendWithAckRecordsAWaiterOnlyWhenSent) {
  // Keeps the flags as they are during the call, and counts the calls to show that a refused
  // request adds none.
  struct Told : AckHandler {
    int32_t Flags = 0;
    int Calls = 0;
    void OnAck(Ack& ack, const Sequence&) override {
      Flags = ack.Flags;
      ++Calls;
    }
  } told;
  Payload payload;
  const int32_t id = provider.SendWithAck(String("create-notification"), payload, &told);
  ASSERT_NE(id, 0);
  EXPECT_EQ(provider.Ack(id, R"({"success":true})"), 0);
  // The handler is called while ACK_PENDING is still set; the completed tasks above show only the
  // action and its outcome.
  EXPECT_EQ(told.Flags, ACK_PENDING | ACK_ACTION | ACK_SUCCESS);

  provider.Refuse = true;
  // A refused send reports id 0, and the count below stays at the one call from the first request.
  EXPECT_EQ(provider.SendWithAck(String("create-notification"), payload, &told), 0);
  EXPECT_EQ(told.Calls, 1);
}

TEST_F(EventsFilter, DesktopEventsReachTheObserversOfTheKeysConsumers) {
  Hearing hearing;
  // Index 1 is "shown". The subscription is never acknowledged here, yet events are routed to the
  // consumer from this call on.
  provider.Register(&hearing, 1);
  const std::string shown =
      DesktopEvent(R"({"name":"w","topic":"window","type":"shown","uuid":"a","x":1})");
  // A consumer without observers hears nothing.
  EXPECT_EQ(provider.Feed(shown), 1);
  EXPECT_TRUE(hearing.AddObserver(&hearing));
  // An observer is held once: adding it again answers false and does not double the deliveries, as
  // the single entry in Heard confirms.
  EXPECT_FALSE(hearing.AddObserver(&hearing));
  EXPECT_EQ(provider.Feed(shown), 0);
  // No consumer holds the key for "hidden", so the event passes on.
  EXPECT_EQ(provider.Feed(DesktopEvent(R"({"name":"w","topic":"window","type":"hidden","uuid":"a"})")),
            1);
  // A payload that is no object is taken, since the action matches, but reaches nobody.
  EXPECT_EQ(provider.Feed(R"({"action":"process-desktop-event","payload":1})"), 0);
  // The key is built from four of the members, while the observer gets the whole payload,
  // including the extra x.
  EXPECT_EQ(hearing.Heard,
            std::vector<std::string>{
                "event {window,shown,a,w} {\"name\":\"w\",\"topic\":\"window\",\"type\":\"shown\","
                "\"uuid\":\"a\",\"x\":1}"});
  EXPECT_TRUE(hearing.RemoveObserver(&hearing));
  EXPECT_FALSE(hearing.RemoveObserver(&hearing));
}

// Follows one key through its whole life: taken by Register, confirmed by an acknowledgement,
// given up by Unregister and free only when that is acknowledged too.
TEST_F(EventsFilter, ASubscriptionLivesUntilItsUnsubscriptionIsAcknowledged) {
  Hearing first;
  Hearing second;
  provider.Register(&first, 0);
  // Copied, so its id can still be used after later requests are added to the list.
  const RecordingProvider::Sending subscribe = provider.Sent().back();
  EXPECT_EQ(subscribe.Action, "subscribe-to-desktop-event");
  EXPECT_EQ(subscribe.Payload, R"({"name":"w","topic":"window","type":"closed","uuid":"a"})");
  // One consumer per key; an index outside the table does nothing.
  provider.Register(&second, 0);
  provider.Register(&second, provider.EventCount());
  EXPECT_EQ(provider.EventName(provider.EventCount()), nullptr);
  // Neither call sent anything: the key belongs to the first consumer, and the index equal to
  // EventCount() is one past the table.
  EXPECT_EQ(provider.Sent().size(), 1u);

  // A failed subscription is still told.
  provider.Ack(subscribe.Id, R"({"success":false})");
  EXPECT_EQ(first.Heard, std::vector<std::string>{"register {window,closed,a,w}"});

  // The failed acknowledgement did not release the key, so there is still something to
  // unsubscribe. The consumer is told only when the answer to this request arrives.
  provider.Unregister(&first, 0);
  const RecordingProvider::Sending unsubscribe = provider.Sent().back();
  EXPECT_EQ(unsubscribe.Action, "unsubscribe-to-desktop-event");
  provider.Ack(unsubscribe.Id, R"({"success":true})");
  EXPECT_EQ(first.Heard.back(), "unregister {window,closed,a,w}");

  // The key is free again.
  provider.Register(&second, 0);
  // Subscribe, unsubscribe and subscribe again: three sendings for the same key.
  EXPECT_EQ(provider.Sent().size(), 3u);
  provider.Ack(provider.Sent().back().Id, R"({"success":true})");
  EXPECT_EQ(second.Heard, std::vector<std::string>{"register {window,closed,a,w}"});
}

TEST_F(EventsFilter, ASubscriptionThatSendsNothingIsRolledBack) {
  Hearing hearing;
  Payload payload;
  const Event closed = RecordingProvider::Of("closed");
  // Nothing is subscribed yet, so there is nothing to unsubscribe.
  EXPECT_FALSE(provider.Unsubscribe(closed, payload, &hearing));
  provider.Refuse = true;
  // Subscribe must give the key back when the send is refused, otherwise the next attempt for the
  // same key would be turned down.
  EXPECT_FALSE(provider.Subscribe(closed, payload, &hearing));
  provider.Refuse = false;
  EXPECT_TRUE(provider.Subscribe(closed, payload, &hearing));

  // Without a connection a provider can neither subscribe nor send, and Send reports 0 as its id.
  RecordingProvider unconnected;
  EXPECT_FALSE(unconnected.Subscribe(closed, payload, &hearing));
  EXPECT_EQ(unconnected.Send(String("act"), payload), 0);
}

TEST_F(EventsConcurrency, ARequestThatIsNotSentReportsNoIdAndTakesNone) {
  // Its creation is the runtime's first text.
  Notification note(&connection, String("https://host/n.html"), String("m"), -1);
  // Each family's request with the text given; what it reports as its id
  // (for a task, once it checked that the task completed exactly ignored).
  const auto ignored = [](Task task) {
    // Sync returns at once with the task ignored, since no answer can come for a request that was
    // never sent. Its record then still holds 0 as its id.
    task.Sync();
    EXPECT_EQ(task.Flags(), ACK_IGNORED);
    return task.Get()->Record().SequenceId;
  };
  const auto event = [](const char* type) {
    return Event(String("window"), String(type), String("u"), String("n"));
  };
  struct Family {
    const char* Name;
    // Each entry widens its call's result to int64_t, so a single comparison with 0 serves all six
    // families.
    std::function<int64_t(const char* text)> Request;
  };
  const Family families[] = {
      {"window action",
       [&](const char* uuid) {
         Window named(&connection, String(uuid), String("n"));
         // The task is finished inside ignored, before the local window goes out of scope.
         return ignored(named.Maximize());
       }},
      {"notification action", [&](const char* text) { return ignored(note.Close(String(text))); }},
      {"subscribe",
       [&](const char* type) {
         Payload payload;
         return int64_t{window.Subscribe(event(type), payload, &consumer)};
       }},
      {"unsubscribe",
       [&](const char* type) {
         Payload payload;
         return int64_t{window.Unsubscribe(event(type), payload, &consumer)};
       }},
      {"SendWithAck",
       [&](const char* text) {
         Payload payload(String("v"), Value(String(text)));
         return int64_t{window.SendWithAck(String("x"), payload, &handler)};
       }},
      {"bus publish", [&](const char* text) { return int64_t{bus.Publish(String("t"), String(text))}; }},
  };
  // The creation, and a subscription that unsubscribe can name.
  window.Register(&consumer, 6);
  // Unsubscribe has nothing to do while no key is registered, so without this subscription its
  // case would answer 0 before it ever tried to send.
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  // Ids count up from 1 with each text sent: the creation took 1 and the subscription 2.
  int64_t next = 3;
  for (const Family& family : families) {
    for (const bool refused : {false, true}) {
      SCOPED_TRACE(std::string(family.Name) + (refused ? ", refused text" : ", not READY"));
      ConsoleCounts counts;
      // Only the first pass takes the connection out of READY. In the second it stays READY, so
      // the quote in the text is the sole reason for the refusal.
      if (!refused)
        connection.SetStatus(Connection::NONE);
      EXPECT_EQ(family.Request(refused ? "a\"b" : "shown"), 0);
      connection.SetStatus(Connection::READY);
      // A connection that is not READY turns the request away silently; a text that would break
      // its JSON string logs one error.
      EXPECT_EQ(counts.Errors(), refused ? 1 : 0);
      // Nothing went out ahead of the next request, which has the next id.
      EXPECT_EQ(bus.Publish(String("t"), String("next")), next);
      // Ids have no gaps, so the number of texts received equals the latest id.
      ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(static_cast<size_t>(next))));
      const std::string last = runtime.Received().back();
      EXPECT_NE(last.find(R"("message":"next")"), std::string::npos) << last;
      int64_t id = 0;
      EXPECT_TRUE(Runtime::MessageId(last, id));
      // The id in the envelope matches the one Publish returned; the increment sets up the next
      // pass.
      EXPECT_EQ(id, next++);
    }
  }
  // Six families with two passes each publish 12 texts, with ids 3 to 14. Together with the first
  // two that makes 14, and next stands at 15.
  EXPECT_EQ(runtime.ReceivedCount(), static_cast<size_t>(next - 1));
}
