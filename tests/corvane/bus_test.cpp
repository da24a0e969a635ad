#include "corvane/bus.h"

#include "support/console_capture.h"
#include "support/runtime/runtime.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace Corvane::Desktop;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Eventually;
using Sorrel::Test::Journal;
using Sorrel::Test::Text;

namespace {

// Writes every call into the journal, after its name.
class Recorder : public BusSubscriber {
public:
  Recorder(Journal& journal, std::string name) : Log(journal), Name(std::move(name)) {}
  void OnMessage(const String& uuid, const String& topic, const String& message) override {
    Log.Add(Name + " message " + Text(uuid) + "/" + Text(topic) + " " + Text(message));
  }
  void OnSubscriberAdded(const String& uuid, const String& topic) override {
    Log.Add(Name + " added " + Text(uuid) + "/" + Text(topic));
  }
  void OnSubscriberRemoved(const String& uuid, const String& topic) override {
    Log.Add(Name + " removed " + Text(uuid) + "/" + Text(topic));
  }

private:
  Journal& Log;
  std::string Name;
};

// The payload is put in as it stands, so it must be JSON already; a string needs its own quotation
// marks.
std::string Pushed(const std::string& action, const std::string& payload) {
  return R"({"action":")" + action + R"(","payload":)" + payload + "}";
}

// A bus on a READY connection to a stand-in runtime; the test polls.
class Buses : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    // Opens the transport and sets the status by hand, which leaves out the authorisation and its
    // requests, so the first bus request has id 1.
    ASSERT_TRUE(connection.Transport.Connect("127.0.0.1", runtime.Port(), 0));
    connection.SetStatus(Connection::READY);
    // Wait until the runtime has the client, so that a push has somebody to go to.
    ASSERT_TRUE(runtime.WaitForClients(1));
  }

  // Pushes the texts, then a marker, and polls until the marker arrived.
  void Deliver(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts)
      runtime.Push(text);
    runtime.Push(Pushed("process-message", R"({"sourceUuid":"end","topic":"end"})"));
    // Taking the size after the pushes is early enough: nothing is told until this thread polls.
    const size_t before = journal.Told().size();
    ASSERT_TRUE(Eventually([&] {
      connection.Poll(0);
      // The journal may still end with the marker of an earlier Deliver, so it must have grown as
      // well.
      return journal.Told().size() > before && journal.Told().back() == "end";
    }));
    Entries told = journal.Told();
    // Drops the marker from this copy only; the journal keeps it.
    told.pop_back();
    delivered.assign(told.begin() + static_cast<std::ptrdiff_t>(before), told.end());
  }

  using Entries = Journal::Entries;
  Runtime runtime;
  Connection connection{String("app"), String(), 0};
  // Built on the connection, so it is declared after it and destroyed before it.
  Bus bus{&connection};
  Journal journal;
  Entries delivered;

  struct : BusSubscriber {
    // Null until a test sets it. A test that calls Deliver must set it and subscribe this object
    // to the end topic first, or the marker is never recorded and the wait times out.
    Journal* Log = nullptr;
    void OnMessage(const String&, const String&, const String&) override { Log->Add("end"); }
  } end;
};

} // namespace

// Subscribing the same object twice still sends two requests. All calls draw on one run of ids, so
// after the ids 1 to 3 Publish answers 4 and Send 5.
TEST_F(Buses, RequestsAreSentAsTheirEnvelopes) {
  Recorder one(journal, "one");
  bus.Subscribe(String("grid"), String("onSelect"), &one);
  bus.Subscribe(String("grid"), String("onSelect"), &one);
  bus.Unsubscribe(String("grid"), String("onSelect"), &one);
  EXPECT_EQ(bus.Publish(String("onSelect"), String(R"({\"row\":3})")), 4);
  EXPECT_EQ(bus.Send(String("grid"), String("onSelect"), String("hi")), 5);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(5)));
  EXPECT_EQ(runtime.Received(),
            (Runtime::Texts{
                R"({"action":"subscribe","messageId":1,"payload":{"sourceUuid":"grid","topic":"onSelect"}})",
                R"({"action":"subscribe","messageId":2,"payload":{"sourceUuid":"grid","topic":"onSelect"}})",
                R"({"action":"unsubscribe","messageId":3,"payload":{"sourceUuid":"grid","topic":"onSelect"}})",
                R"({"action":"publish-message","messageId":4,"payload":{"message":"{\"row\":3}","topic":"onSelect"}})",
                R"({"action":"publish-message","messageId":5,"payload":{"destinationUuid":"grid","message":"hi","topic":"onSelect"}})"}));
}

// The star subscriber joins after the grid one and is still told first. A sender without a key of
// its own, such as third, reaches only the star key. Added and removed notices go to the exact key
// alone, so the one for third is told to nobody.
TEST_F(Buses, MessagesReachTheStarKeyFirstThenTheSendersKey) {
  end.Log = &journal;
  Recorder star(journal, "star");
  Recorder grid(journal, "grid");
  Recorder other(journal, "other");
  bus.Subscribe(String("end"), String("end"), &end);
  bus.Subscribe(String("grid"), String("t"), &grid);
  bus.Subscribe(String("*"), String("t"), &star);
  bus.Subscribe(String("other"), String("t"), &other);
  bus.Subscribe(String("*"), String(""), &star);
  Deliver({Pushed("process-message", R"({"message":"x","sourceUuid":"grid","topic":"t"})"),
           Pushed("process-message", R"({"message":{"a":[1, 2]},"sourceUuid":"third","topic":"t"})"),
           Pushed("process-message", R"("no object")"),
           Pushed("subscriber-added", R"({"sourceUuid":"grid","topic":"t"})"),
           Pushed("subscriber-removed", R"({"sourceUuid":"other","topic":"t"})"),
           Pushed("subscriber-added", R"({"sourceUuid":"third","topic":"t"})")});
  // The message arrives as compact JSON: [1, 2] was pushed with a blank and is told as [1,2].
  EXPECT_EQ(delivered, (Entries{R"(star message grid/t "x")", R"(grid message grid/t "x")",
                                R"(star message third/t {"a":[1,2]})", "star message / ",
                                "grid added grid/t", "other removed other/t"}));

  // The last subscriber of a key takes the key with it.
  bus.Unsubscribe(String("grid"), String("t"), &grid);
  Deliver({Pushed("process-message", R"({"message":1,"sourceUuid":"grid","topic":"t"})")});
  EXPECT_EQ(delivered, Entries{"star message grid/t 1"});
}

TEST_F(Buses, ASubscriberMayUnsubscribeItselfAndOthersWhileCalled) {
  end.Log = &journal;
  bus.Subscribe(String("end"), String("end"), &end);
  struct Leaving : BusSubscriber {
    Bus* Owner = nullptr;
    Journal* Log = nullptr;
    void OnMessage(const String& uuid, const String& topic, const String&) override {
      Log->Add("leaving");
      // The star key is told first. This call also removes the entry under the sender's key, which
      // would have been told next for the same message, so two pushes give a single entry.
      Owner->Unsubscribe(String("*"), topic, this);
      Owner->Unsubscribe(uuid, topic, this);
    }
  } leaving;
  leaving.Owner = &bus;
  leaving.Log = &journal;
  bus.Subscribe(String("*"), String("t"), &leaving);
  bus.Subscribe(String("grid"), String("t"), &leaving);
  Deliver({Pushed("process-message", R"({"message":1,"sourceUuid":"grid","topic":"t"})"),
           Pushed("process-message", R"({"message":1,"sourceUuid":"grid","topic":"t"})")});
  EXPECT_EQ(delivered, Entries{"leaving"});
}

// An unescaped quotation mark would end the string and add members of the text's own to the
// envelope; a\q holds an escape that JSON does not know.
TEST_F(Buses, TextsThatWouldBreakOutOfTheirStringChangeAndSendNothing) {
  Recorder one(journal, "one");
  ConsoleCounts counts;
  bus.Subscribe(String("grid"), String(R"(t","destinationUuid":"x)"), &one);
  EXPECT_EQ(bus.Publish(String("t"), String(R"(x","destinationUuid":"y)")), 0);
  EXPECT_EQ(bus.Send(String("y"), String("t"), String("a\\q")), 0);
  EXPECT_EQ(counts.Errors(), 3);
  // Id 1 shows that the three refused calls took none.
  EXPECT_EQ(bus.Publish(String("t"), String("sent")), 1);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  EXPECT_EQ(Runtime::Action(runtime.Received().at(0)), "publish-message");
  EXPECT_EQ(runtime.ReceivedCount(), 1u);
}

TEST(Bus, NothingIsSentWithoutAReadyConnection) {
  Connection connection{String("app"), String(), 0};
  Bus bus(&connection);
  EXPECT_EQ(bus.Publish(String("t"), String("m")), 0);
  EXPECT_EQ(bus.Send(String("u"), String("t"), String("m")), 0);
  // A bus without a connection still has to accept subscriptions, and it answers 0 to a publish.
  Bus alone(nullptr);
  BusSubscriber subscriber;
  alone.Subscribe(String("u"), String("t"), &subscriber);
  EXPECT_EQ(alone.Publish(String("t"), String("m")), 0);
}

using BusConcurrency = Buses;

TEST_F(BusConcurrency, SubscriptionsChangeWhileTheListenThreadDelivers) {
  constexpr int count = 200;
  struct Counter : BusSubscriber {
    // Raised on the listen thread while this thread reads it.
    std::atomic<int> Calls{0};
    void OnMessage(const String&, const String&, const String&) override { ++Calls; }
  } steady, coming;
  bus.Subscribe(String("grid"), String("t"), &steady);
  connection.Start();
  for (int i = 0; i < count; ++i)
    runtime.Push(R"({"action":"process-message","payload":{"message":1,"sourceUuid":"grid","topic":"t"}})");
  // Fewer requests than the write queue holds, so that none is dropped.
  for (int i = 0; i < 300; ++i) {
    // Each round adds and removes the star key while messages are being delivered, so the table of
    // subscribers changes under the listen thread.
    bus.Subscribe(String("*"), String("t"), &coming);
    bus.Unsubscribe(String("*"), String("t"), &coming);
  }
  EXPECT_TRUE(Eventually([&] { return steady.Calls.load() == count; }));
  // The listen thread must have ended before the counters go out of scope, as it may still be
  // calling them.
  connection.Stop();
  connection.Join();
  // How many messages fall between a subscribe and its unsubscribe is a matter of timing; only the
  // upper bound, one call for each message, is certain.
  EXPECT_LE(coming.Calls.load(), count);
}
