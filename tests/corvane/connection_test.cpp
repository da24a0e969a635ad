#include "corvane/connection.h"

#include "corvane/message.h"

#include "support/console_capture.h"
#include "support/process.h"
#include "support/runtime/runtime.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Text;
using Sorrel::Test::Eventually;
using Sorrel::Test::Flag;
using Sorrel::Test::ProcessorSeconds;
using Sorrel::Test::ThreadCount;
using namespace std::chrono_literals;

namespace {

using Entries = std::vector<std::string>;

// What listeners and filters were told, in order, from any thread.
class Journal {
public:
  void Add(std::string entry) {
    std::lock_guard<std::mutex> hold(Guard);
    Items.push_back(std::move(entry));
    Changed.notify_all();
  }
  Entries Told() const {
    std::lock_guard<std::mutex> hold(Guard);
    return Items;
  }
  bool WaitForCount(size_t count, std::chrono::milliseconds limit = 5s) const {
    std::unique_lock<std::mutex> hold(Guard);
    return Changed.wait_for(hold, limit, [&] { return Items.size() >= count; });
  }

private:
  mutable std::mutex Guard;
  mutable std::condition_variable Changed;
  Entries Items;
};

class Listener : public ConnectionListener {
public:
  explicit Listener(Journal& journal) : Log(journal) {}
  void OnState(int32_t status) override { Log.Add(std::string("state ") + Connection::StatusName(status)); }
  int32_t OnRead(const String& text) override {
    Log.Add("read " + Text(text));
    return Verdict;
  }
  void OnWrite(const String& text) override { Log.Add("write " + Text(text)); }

  std::atomic<int32_t> Verdict{1};

private:
  Journal& Log;
};

class Filter : public MessageFilter {
public:
  Filter(Journal& journal, std::string name) : Log(journal), Name(std::move(name)) {}
  int32_t OnMessage(Message& message) override {
    Log.Add(Name + " " + Text(message[String("action")]));
    return Verdict;
  }

  std::atomic<int32_t> Verdict{1};

private:
  Journal& Log;
  std::string Name;
};

// A connection whose transport is open to a stand-in runtime and whose status
// is READY, with one listener (added afterwards, so it was told nothing yet).
class Ready : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    ASSERT_TRUE(connection.Transport.Connect("127.0.0.1", runtime.Port(), 0));
    connection.SetStatus(Connection::READY);
    connection.Listeners.Insert(&listener);
    ASSERT_TRUE(runtime.WaitForClients(1));
  }

  // An envelope as the runtime would push it.
  static std::string Event(const std::string& action) {
    return R"({"action":")" + action + R"(","payload":{}})";
  }

  Runtime runtime;
  Journal journal;
  Listener listener{journal};
  Connection connection{String("app"), String(), 0};
};

using ConnectionConcurrency = Ready;

} // namespace

TEST(Connection, StartsWithoutStatusAndTellsOnlyChanges) {
  struct Case {
    int32_t Status;
    const char* Name;
  } names[] = {{0, "NONE"}, {1, "CONNECT"}, {2, "READY"}, {3, "CLOSED"}, {4, "ERROR"}};
  for (const Case& c : names)
    EXPECT_STREQ(Connection::StatusName(c.Status), c.Name);
  EXPECT_EQ(Connection::StatusName(5), nullptr);
  EXPECT_EQ(Connection::StatusName(-1), nullptr);

  Connection connection(String("app"), String(), 9696);
  EXPECT_EQ(Text(connection.Host), "127.0.0.1");
  EXPECT_EQ(Text(Connection(String("app"), String("localhost"), 1).Host), "localhost");
  EXPECT_EQ(connection.Status(), Connection::NONE);

  Journal journal;
  Listener listener(journal);
  connection.Listeners.Insert(&listener);
  connection.SetStatus(Connection::NONE);
  connection.SetStatus(Connection::READY);
  connection.SetStatus(Connection::READY);
  connection.SetStatus(Connection::CLOSED);
  EXPECT_EQ(journal.Told(), (Entries{"state READY", "state CLOSED"}));
}

TEST(Connection, SendsNothingUnlessReadyAndNumbersEveryRequest) {
  Connection connection(String("app"), String(), 0);
  Journal journal;
  Listener listener(journal);
  connection.Listeners.Insert(&listener);
  const Payload empty;
  for (const int32_t status : {Connection::NONE, Connection::CLOSED, Connection::ERROR}) {
    connection.SetStatus(status);
    EXPECT_EQ(connection.Send(String("x"), empty, 0), 0);
  }
  EXPECT_EQ(connection.Number(), 4);
  EXPECT_EQ(connection.Transport.WriteCount(), 0);
  EXPECT_EQ(journal.Told(), (Entries{"state CLOSED", "state ERROR"}));
}

TEST_F(ConnectionConcurrency, SendWritesNumberedEnvelopesAndTellsTheListeners) {
  Payload payload;
  payload.Set(String("topic"), Value(String("t")));
  payload.Construct();
  EXPECT_EQ(connection.Send(String("publish-message"), payload, 0), 1);
  EXPECT_EQ(connection.Send(String("publish-message"), payload, 0), 2);
  const int32_t id = connection.Number();
  EXPECT_EQ(connection.Send(String("later"), Payload(), 0, id), 3);

  const std::string first = R"({"action":"publish-message","messageId":1,"payload":{"topic":"t"}})";
  const std::string second = R"({"action":"publish-message","messageId":2,"payload":{"topic":"t"}})";
  const std::string third = R"({"action":"later","messageId":3,"payload":{}})";
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(3)));
  EXPECT_EQ(runtime.Received(), (Entries{first, second, third}));
  EXPECT_EQ(journal.Told(), (Entries{"write " + first, "write " + second, "write " + third}));

  // A payload text that is no JSON sends nothing, but its number is used.
  ErrorCapture errors;
  Payload broken;
  broken.Assign("{", 1);
  EXPECT_EQ(connection.Send(String("x"), broken, 0), 0);
  EXPECT_EQ(connection.Number(), 5);
  EXPECT_EQ(journal.Told().size(), 3u);
}

TEST_F(ConnectionConcurrency, VerdictsDecideWhichTextsReachTheFilters) {
  Filter one(journal, "one");
  Filter two(journal, "two");
  connection.Filters.Insert(&one);
  connection.Filters.Insert(&two);
  // Filters are asked in the order of the set.
  Filter& first = connection.Filters.First().Reference() == &one ? one : two;
  const std::string asked = &first == &one ? "one e" : "two e";
  const std::string next = &first == &one ? "two e" : "one e";

  struct Case {
    int32_t ListenerVerdict;
    int32_t FirstVerdict;
    bool First;
    bool Second;
  } cases[] = {
      {1, 1, true, true}, {3, 1, true, true},   {0, 1, false, false},
      {2, 1, false, false}, {1, 0, true, false}, {1, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ListenerVerdict) + " " + std::to_string(c.FirstVerdict));
    listener.Verdict = c.ListenerVerdict;
    first.Verdict = c.FirstVerdict;
    const size_t before = journal.Told().size();
    runtime.Push(Event("e"));
    connection.Run(5000);
    Entries expected{"read " + Event("e")};
    if (c.First)
      expected.push_back(asked);
    if (c.Second)
      expected.push_back(next);
    const Entries told = journal.Told();
    EXPECT_EQ(Entries(told.begin() + static_cast<long>(before), told.end()), expected);
  }
}

TEST_F(ConnectionConcurrency, AStepDeliversEveryQueuedTextAndDropsWhatIsNoEnvelope) {
  Filter filter(journal, "filter");
  connection.Filters.Insert(&filter);
  runtime.Push("not json");
  runtime.Push(Event("b"));
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 2; }));
  ErrorCapture errors;
  connection.Poll(0);
  EXPECT_NE(errors.Text().find("Connection::Run - Invalid message format: not json\n"),
            std::string::npos);
  EXPECT_EQ(journal.Told(), (Entries{"read not json", "read " + Event("b"), "filter b"}));

  // Nothing queued: a step with time-out 0 tells nobody.
  connection.Poll(0);
  connection.Run(0);
  EXPECT_EQ(journal.Told().size(), 3u);
}

TEST_F(ConnectionConcurrency, APollWhileAnotherPollsReturnsAtOnce) {
  // A filter that holds the first poll until it is let go.
  class Holding : public MessageFilter {
  public:
    int32_t OnMessage(Message&) override {
      Inside.Raise();
      Release.Wait(5s);
      return 1;
    }
    Flag Inside;
    Flag Release;
  } holding;
  connection.Filters.Insert(&holding);
  runtime.Push(Event("a"));
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 1; }));
  auto first = std::async(std::launch::async, [&] { connection.Poll(0); });
  ASSERT_TRUE(holding.Inside.Wait(5s));
  EXPECT_TRUE(connection.IsPolling());

  runtime.Push(Event("b"));
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 1; }));
  connection.Poll(5000);
  EXPECT_EQ(connection.Transport.ReadCount(), 1);
  holding.Release.Raise();
  first.get();
  EXPECT_FALSE(connection.IsPolling());
  connection.Poll(0);
  EXPECT_EQ(journal.Told(), (Entries{"read " + Event("a"), "read " + Event("b")}));
}

TEST_F(ConnectionConcurrency, AnIdleListenThreadCostsNoProcessorAndStopsAtOnce) {
  connection.Start();
  connection.Start();
  runtime.Push(Event("a"));
  ASSERT_TRUE(journal.WaitForCount(1));

  const double used = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(500ms);
  const std::chrono::duration<double> idle = std::chrono::steady_clock::now() - start;
  EXPECT_LT((ProcessorSeconds() - used) / idle.count(), 0.05);

  const auto stopping = std::chrono::steady_clock::now();
  connection.Stop();
  connection.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms);
  EXPECT_FALSE(connection.IsListening());
  EXPECT_EQ(journal.Told(), (Entries{"read " + Event("a")}));

  // Started again, it listens again.
  connection.Start();
  runtime.Push(Event("b"));
  EXPECT_TRUE(journal.WaitForCount(2));
  connection.Stop();
  connection.Join();
}

TEST_F(ConnectionConcurrency, TextsBeforeACloseComeFirstThenClosedIsToldOnce) {
  connection.Start();
  runtime.Push(Event("a"));
  runtime.Push(Event("b"));
  runtime.Close();
  ASSERT_TRUE(journal.WaitForCount(3));
  EXPECT_EQ(journal.Told(), (Entries{"read " + Event("a"), "read " + Event("b"), "state CLOSED"}));
  EXPECT_EQ(connection.Status(), Connection::CLOSED);

  // The loop waits for a new connection instead of spinning.
  const double used = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(300ms);
  const std::chrono::duration<double> idle = std::chrono::steady_clock::now() - start;
  EXPECT_LT((ProcessorSeconds() - used) / idle.count(), 0.05);
  connection.Poll(0);
  EXPECT_EQ(journal.Told().size(), 3u);

  // A new connection wakes it.
  ASSERT_TRUE(connection.Transport.Connect("127.0.0.1", runtime.Port(), 0));
  connection.SetStatus(Connection::CONNECT);
  connection.SetStatus(Connection::READY);
  ASSERT_TRUE(runtime.WaitForClients(1));
  runtime.Push(Event("c"));
  ASSERT_TRUE(journal.WaitForCount(6));
  EXPECT_EQ(journal.Told().back(), "read " + Event("c"));
  connection.Stop();
  connection.Join();
}

TEST_F(ConnectionConcurrency, NoTextIsTakenWhileConnecting) {
  connection.SetStatus(Connection::CONNECT);
  connection.Start();
  runtime.Push("reply");
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 1; }));
  connection.Poll(0);
  connection.Run(20);
  // What the authorisation reads is still there for it.
  String reply;
  ASSERT_TRUE(connection.Transport.Read(reply, 5000));
  EXPECT_EQ(Text(reply), "reply");

  connection.SetStatus(Connection::READY);
  runtime.Push(Event("a"));
  ASSERT_TRUE(journal.WaitForCount(3));
  EXPECT_EQ(journal.Told(), (Entries{"state CONNECT", "state READY", "read " + Event("a")}));

  // Stopping also ends a loop that waits for the status to settle.
  connection.Stop();
  connection.Join();
  connection.SetStatus(Connection::CONNECT);
  connection.Start();
  const auto stopping = std::chrono::steady_clock::now();
  connection.Stop();
  connection.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms);
}

TEST_F(ConnectionConcurrency, ASenderWaitsWhileConnectingForTheOutcome) {
  for (const int32_t outcome : {Connection::ERROR, Connection::READY}) {
    connection.SetStatus(Connection::CONNECT);
    Flag closed;
    Flag settle;
    // Stands for the authorisation: holds the gate closed, then sets the
    // outcome before it opens the gate.
    std::thread authorisation([&] {
      connection.Gate.Close();
      closed.Raise();
      settle.Wait(5s);
      connection.SetStatus(outcome);
      connection.Gate.Open();
    });
    ASSERT_TRUE(closed.Wait(5s));
    auto sender = std::async(std::launch::async, [&] {
      return connection.Send(String("x"), Payload(), 0);
    });
    EXPECT_EQ(sender.wait_for(50ms), std::future_status::timeout);
    settle.Raise();
    ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(sender.get(), outcome == Connection::READY ? 2 : 0);
    authorisation.join();
  }
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  EXPECT_EQ(runtime.Received(), (Entries{R"({"action":"x","messageId":2,"payload":{}})"}));
}

TEST_F(ConnectionConcurrency, DestructionStopsTheListenThread) {
  const int threads = ThreadCount();
  {
    Connection listening(String("app"), String(), 0);
    ASSERT_TRUE(listening.Transport.Connect("127.0.0.1", runtime.Port(), 0));
    listening.SetStatus(Connection::READY);
    listening.Start();
    ASSERT_TRUE(runtime.WaitForClients(2));
  }
  EXPECT_TRUE(runtime.WaitForClients(1));
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; }));
}
