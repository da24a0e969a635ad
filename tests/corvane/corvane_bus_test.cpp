#include "corvane/corvane_bus.h"
#include "corvane/corvane_conn.h"

#include "support/ready_runtime.h"
#include "support/runtime/runtime.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Runtime;
using Sorrel::Test::Eventually;
using Sorrel::Test::Journal;

namespace {

using Entries = Journal::Entries;

// The callbacks write into the Journal that is the bus handle's context,
// after their own name.
int TellMessage(const char* name, void* context, const char* uuid, const char* topic,
            const char* message, int length) {
  // The message is taken by its length, while uuid and topic are read as terminated strings.
  static_cast<Journal*>(context)->Add(std::string(name) + " " + uuid + "/" + topic + " " +
                                      std::string(message, static_cast<size_t>(length)));
  return 0;
}
int First(void* context, const char* uuid, const char* topic, const char* message, int length) {
  return TellMessage("first", context, uuid, topic, message, length);
}
int Second(void* context, const char* uuid, const char* topic, const char* message, int length) {
  return TellMessage("second", context, uuid, topic, message, length);
}
int TellListener(void* context, const char* uuid, const char* topic, int flag) {
  static_cast<Journal*>(context)->Add(std::string("listener ") + uuid + "/" + topic + " " +
                                      std::to_string(flag));
  return 0;
}
// Writes the bare word that Deliver looks for as the last entry, so no other callback may write
// just "end".
int End(void* context, const char*, const char*, const char*, int) {
  static_cast<Journal*>(context)->Add("end");
  return 0;
}

// A bus handle on a READY connection handle to a stand-in runtime; the test
// polls.
class CBus : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    // The transport is connected and READY set by hand, without the requests of a normal connect.
    // The runtime's log then holds bus requests alone, which the tests count exactly.
    ASSERT_TRUE(conn->Connection->Transport.Connect("127.0.0.1", runtime.Port(), 0));
    conn->Connection->SetStatus(Connection::READY);
    ASSERT_TRUE(runtime.WaitForClients(1));
  }
  void TearDown() override {
    corvane_bus_destroy(bus);
    corvane_conn_destroy(conn);
  }

  // Pushes the texts, then a marker, and polls until the marker arrived;
  // answers what arrived before it.
  Entries Deliver(std::initializer_list<std::string> texts) {
    // The marker has its own key, so it disturbs no subscription of the test, but its "subscribe"
    // does reach the runtime and adds one to the counts.
    corvane_bus_subscribe(bus, "end", "end", &End);
    for (const std::string& text : texts)
      runtime.Push(text);
    // Texts arrive in the order they were pushed, so once the marker is told, the earlier ones
    // have been handled. That is how a test can show that a text was told to nobody without
    // waiting for a time limit.
    runtime.Push(R"({"action":"process-message","payload":{"sourceUuid":"end","topic":"end"}})");
    // Taken after the pushes yet still correct, because no callback runs before the poll below.
    const size_t before = journal.Told().size();
    EXPECT_TRUE(Eventually([&] {
      corvane_conn_poll(conn);
      // The size is compared too, since an "end" left by an earlier call could otherwise stop the
      // wait at once.
      return journal.Told().size() > before && journal.Told().back() == "end";
    }));
    Entries told = journal.Told();
    told.pop_back();
    return Entries(told.begin() + static_cast<std::ptrdiff_t>(before), told.end());
  }

  // Members are initialised in the order they are declared: conn needs the runtime's port, and bus
  // needs conn and the journal. Changing the order would use them before they exist.
  Runtime runtime;
  Journal journal;
  corvane_conn* conn = corvane_conn_create("app", "", runtime.Port(), nullptr);
  corvane_bus* bus = corvane_bus_create(conn, &journal);
};

// The message goes in as raw JSON, so a string must bring its own quotes: "x" with them gives
// "message":"x", while {} stays an object.
std::string Process(const char* uuid, const char* message) {
  return std::string(R"({"action":"process-message","payload":{"message":)") + message +
         R"(,"sourceUuid":")" + uuid + R"(","topic":"t"}})";
}

} // namespace

TEST_F(CBus, FunctionsGetTheContextAndTheStarKeyHearsFirst) {
  // The text from grid makes two entries for three subscriptions: "first" from the star key, then
  // "second" from grid/t, where Second has taken the place of First. Each of the three calls still
  // sends its own "subscribe".
  EXPECT_EQ(corvane_bus_subscribe(bus, "grid", "t", &First), 0);
  EXPECT_EQ(corvane_bus_subscribe(bus, "grid", "t", &Second), 0);
  EXPECT_EQ(corvane_bus_subscribe(bus, "*", "t", &First), 0);
  corvane_bus_listen(bus, "grid", "t", &TellListener);
  // This key has a listener but no subscription, and the last push, a subscriber added for it,
  // leaves no entry.
  corvane_bus_listen(bus, "quiet", "t", &TellListener);
  EXPECT_EQ(Deliver({Process("grid", R"("x")"), Process("other", "{}"),
                     R"({"action":"subscriber-added","payload":{"sourceUuid":"grid","topic":"t"}})",
                     R"({"action":"subscriber-removed","payload":{"sourceUuid":"grid","topic":"t"}})",
                     R"({"action":"subscriber-added","payload":{"sourceUuid":"quiet","topic":"t"}})"}),
            (Entries{R"(first grid/t "x")", R"(second grid/t "x")", "first other/t {}",
                     "listener grid/t 0", "listener grid/t 1"}));
  // Two "subscribe" for grid/t, one for */t and one for the marker.
  EXPECT_TRUE(runtime.WaitFor(Runtime::HasCount(4)));
  EXPECT_EQ(runtime.ReceivedCount(), 4u);
}

TEST_F(CBus, UnsubscribingKeepsAListenedKeyAndSendsNothingForAnUnknownOne) {
  corvane_bus_subscribe(bus, "grid", "t", &First);
  corvane_bus_subscribe(bus, "*", "t", &First);
  corvane_bus_listen(bus, "*", "t", &TellListener);
  // Five calls send three requests. The first for grid/t sends one and forgets the key, so the
  // second sends none, nor does the one for "never". The star key is kept by its listener, so both
  // of its calls send.
  EXPECT_EQ(corvane_bus_unsubscribe(bus, "grid", "t"), 0);
  EXPECT_EQ(corvane_bus_unsubscribe(bus, "grid", "t"), 0);
  EXPECT_EQ(corvane_bus_unsubscribe(bus, "never", "t"), 0);
  EXPECT_EQ(corvane_bus_unsubscribe(bus, "*", "t"), 0);
  EXPECT_EQ(corvane_bus_unsubscribe(bus, "*", "t"), 0);
  EXPECT_EQ(Deliver({Process("grid", "1")}), Entries{});
  // Three "subscribe", counting the marker's, and three "unsubscribe".
  EXPECT_TRUE(runtime.WaitFor(Runtime::HasCount(6)));
  int unsubscribes = 0;
  for (const std::string& text : runtime.Received())
    unsubscribes += Runtime::Action(text) == "unsubscribe";
  EXPECT_EQ(unsubscribes, 3);
}

TEST_F(CBus, PublishSendsExactlyTheGivenBytes) {
  // There is no terminator, and "!!" lies beyond the length 5, so reading too far would show in
  // the request.
  const char bytes[] = {'h', 'e', 'l', 'l', 'o', '!', '!'};
  EXPECT_EQ(corvane_bus_publish(bus, "t", bytes, 5), 1);
  // A length of 0 is valid and sends an empty message, unlike the negative length and the null
  // bytes below.
  EXPECT_EQ(corvane_bus_send(bus, "grid", "t", bytes, 0), 2);
  EXPECT_EQ(corvane_bus_publish(bus, "t", bytes, -1), 0);
  EXPECT_EQ(corvane_bus_publish(bus, "t", nullptr, 3), 0);
  // The bytes go into a JSON string as they are, so the caller has to escape them; a bare quote
  // would end the string early and is refused.
  EXPECT_EQ(corvane_bus_publish(bus, "t", "\"", 1), 0);
  EXPECT_EQ(corvane_bus_publish(nullptr, "t", bytes, 5), 0);
  EXPECT_EQ(corvane_bus_send(nullptr, "grid", "t", bytes, 5), 0);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  EXPECT_EQ(runtime.Received()[0],
            R"({"action":"publish-message","messageId":1,"payload":{"message":"hello","topic":"t"}})");
  EXPECT_EQ(runtime.Received()[1],
            R"({"action":"publish-message","messageId":2,"payload":{"destinationUuid":"grid","message":"","topic":"t"}})");
}

TEST(CBusConcurrency, EveryPublishAcceptedReachesTheRuntimeThoughTheConnectionGoesAtOnce) {
  constexpr int count = 1000;
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    // Empties the log, so that each run counts its own thousand texts from zero.
    runtime.Forget();
    corvane_conn* conn = corvane_conn_create("app", "", 0, nullptr);
    ASSERT_TRUE(Corvane::Test::MakeReady(*conn->Connection, runtime));
    corvane_bus* bus = corvane_bus_create(conn, nullptr);
    for (int index = 0; index < count; ++index) {
      const std::string message = std::to_string(index);
      ASSERT_EQ(corvane_bus_publish(bus, "t", message.data(), static_cast<int>(message.size())),
                index + 1);
    }
    // Destroyed right after the last publish, with no wait: messages still queued at this point
    // must be written all the same.
    corvane_bus_destroy(bus);
    corvane_conn_destroy(conn);
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(count)));
    const std::vector<std::string> texts = runtime.Received();
    ASSERT_EQ(texts.size(), static_cast<size_t>(count));
    for (int index = 0; index < count; ++index) {
      int64_t id = 0;
      ASSERT_TRUE(Runtime::MessageId(texts[static_cast<size_t>(index)], id));
      // The ids must match the positions, which shows a lost, repeated or reordered text, not just
      // a wrong total.
      ASSERT_EQ(id, index + 1);
    }
    // Waits until the old client is gone before the next run connects.
    ASSERT_TRUE(runtime.WaitForClients(0));
  }
}

TEST(CBusHandle, NullAndNeverConnectedHandles) {
  EXPECT_EQ(corvane_bus_create(nullptr, nullptr), nullptr);
  corvane_conn* conn = corvane_conn_create("app", "", 1, nullptr);
  corvane_bus* bus = corvane_bus_create(conn, nullptr);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(corvane_bus_publish(bus, "t", "m", 1), 0);
  // Both calls answer 0 on a live handle as well, so this shows that a null handle is accepted,
  // not that it is reported.
  EXPECT_EQ(corvane_bus_subscribe(nullptr, "u", "t", &First), 0);
  EXPECT_EQ(corvane_bus_unsubscribe(nullptr, "u", "t"), 0);
  corvane_bus_listen(nullptr, "u", "t", &TellListener);
  corvane_bus_destroy(nullptr);
  corvane_bus_destroy(bus);
  corvane_conn_destroy(conn);
}

TEST(CBusProgram, ACProgramDrivesASubscriptionAndATaskChain) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  // The first request with a message id is the program's "subscribe": the
  // runtime answers it with a message on the subscribed topic.
  runtime.SetAcknowledgement(
      1, Corvane::Test::Acknowledgement::Raw(
             R"({"action":"process-message","payload":{"message":"hi","sourceUuid":"grid","topic":"onSelect"}})"));
  const std::string command = std::string(CORVANE_BUS_PROGRAM) + " " +
                              std::to_string(runtime.Port()) + " > /dev/null";
  // The program makes its own checks and reports through its exit status; 0 means that the shell
  // found it and that it succeeded.
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The program ends at once after its publish, which a closing connection
  // may drop unwritten; its message id was checked there.
  EXPECT_EQ(Runtime::Action(runtime.Received().at(2)), "subscribe");
}
