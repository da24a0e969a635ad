#include "corvane/connection.h"

#include "corvane/message.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/platform_refusal.h"
#include "support/process.h"
#include "support/processor_use.h"
#include "support/runtime/runtime.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Authorization;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::Contains;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::LogMessages;
using Sorrel::Test::PlatformRefusal;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;
using Sorrel::Test::Eventually;
using Sorrel::Test::Flag;
using Sorrel::Test::Journal;
using Sorrel::Test::ProcessorUse;
using Sorrel::Test::ThreadCount;
using namespace std::chrono_literals;

namespace {

using Entries = Journal::Entries;

// Journals what a connection tells it and answers OnRead with the verdict a test has set. The
// default, 1, lets the text go on to the filters. The journal is only referred to and must outlive
// the listener.
class Listener : public ConnectionListener {
public:
  explicit Listener(Journal& journal) : Log(journal) {}
  void OnState(int32_t status) override { Log.Add(std::string("state ") + Connection::StatusName(status)); }
  int32_t OnRead(const String& text) override {
    Log.Add("read " + Text(text));
    return Verdict;
  }
  void OnWrite(const String& text) override { Log.Add("write " + Text(text)); }

  // Atomic, as the listen thread may read it while a test sets it.
  std::atomic<int32_t> Verdict{1};

private:
  Journal& Log;
};

// Journals its own name with the message's action, so entries of several filters can be told
// apart. Its verdict decides whether the next filter is asked.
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

// An envelope as the runtime would push it.
std::string Pushed(const std::string& action) {
  return R"({"action":")" + action + R"(","payload":{}})";
}

// A connection whose transport is open to a stand-in runtime and whose status
// is READY, with one listener (added afterwards, so it was told nothing yet).
class Ready : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    ASSERT_TRUE(connection.Transport.Connect("127.0.0.1", runtime.Port(), 0));
    connection.SetStatus(Connection::READY);
    connection.Listeners.Insert(&listener);
    // A push needs a client to go to, so wait until the runtime has accepted this one.
    ASSERT_TRUE(runtime.WaitForClients(1));
  }

  Runtime runtime;
  Journal journal;
  Listener listener{journal};
  // Declared after the listener, so it is destroyed first and can still tell the listener about
  // its end.
  Connection connection{String("app"), String(), 0};
};

using ConnectionConcurrency = Ready;

// The two authorisation requests of a connection named "app".
const std::string FIRST_REQUEST =
    R"({"action": "request-external-authorization","payload": {"uuid": "app","type": "file-token","authorizationToken": null}})";
// Compared character for character with what the runtime received, so the blanks after the colons
// count.
const std::string SECOND_REQUEST =
    R"({"action": "request-authorization","payload": {"uuid": "app","type": "file-token"}})";

// A stand-in runtime, and a connection to it that has not connected yet.
class Unconnected : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(runtime.IsRunning()); }

  // Connects and waits until the authorisation has ended and the listener
  // has been told so (the status changes before its listeners hear of it);
  // answers the status.
  int32_t ConnectAndSettle(Connection& target) {
    // Earlier connects may have left the same state entry, so the search below starts behind what
    // is there now.
    const size_t before = journal.Told().size();
    if (!target.Connect(&listener, String("file-token")))
      return -1;
    // Relies on the status being CONNECT when Connect returns true; otherwise the wait would end
    // on an older status. A time-out is not reported here but shows in the status the caller
    // compares.
    Eventually([&] { return target.Status() != Connection::CONNECT; }, 2000ms);
    const int32_t status = target.Status();
    const std::string settled = std::string("state ") + Connection::StatusName(status);
    Eventually([&] {
      // Work on one copy, as the authorisation may add entries meanwhile and the iterators must
      // belong to the same list.
      const Entries told = journal.Told();
      return std::find(told.begin() + std::ptrdiff_t(std::min(before, told.size())), told.end(), settled) !=
             told.end();
    }, 2000ms);
    return status;
  }

  Runtime runtime;
  Journal journal;
  Listener listener{journal};
  // The port is read while the fixture is built, so the runtime has to be declared before this.
  Connection connection{String("app"), String(), runtime.Port()};
};

using AuthorizationConcurrency = Unconnected;

// A file that cannot be opened reads as an empty text.
std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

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
  // NONE is the status already and READY comes twice, so four calls leave two entries.
  connection.SetStatus(Connection::NONE);
  connection.SetStatus(Connection::READY);
  connection.SetStatus(Connection::READY);
  connection.SetStatus(Connection::CLOSED);
  EXPECT_EQ(journal.Told(), (Entries{"state READY", "state CLOSED"}));
}

TEST(Connection, SendsNothingAndTakesNoIdUnlessReady) {
  Connection connection(String("app"), String(), 0);
  Journal journal;
  Listener listener(journal);
  connection.Listeners.Insert(&listener);
  const Payload empty;
  // NONE is no change from the start and is not told, hence only two entries for three statuses.
  for (const int32_t status : {Connection::NONE, Connection::CLOSED, Connection::ERROR}) {
    connection.SetStatus(status);
    EXPECT_EQ(connection.Send(String("x"), empty, 0), 0);
  }
  EXPECT_EQ(connection.Transport.WriteCount(), 0);
  EXPECT_EQ(journal.Told(), (Entries{"state CLOSED", "state ERROR"}));
  // Without a network connection the transport only queues.
  connection.SetStatus(Connection::READY);
  // Id 1 shows that the three refused sends took none.
  EXPECT_EQ(connection.Send(String("x"), empty, 0), 1);
}

TEST_F(ConnectionConcurrency, SendWritesNumberedEnvelopesAndTellsTheListeners) {
  Payload payload;
  payload.Set(String("topic"), Value(String("t")));
  payload.Construct();
  EXPECT_EQ(connection.Send(String("publish-message"), payload, 0), 1);
  EXPECT_EQ(connection.Send(String("publish-message"), payload, 0), 2);
  // Is handed the id of the request it is passed with. It keeps the last one, so an unchanged 3
  // further down shows that a refused send recorded nothing.
  struct Recorder : RequestRecorder {
    int32_t Id = 0;
    void Record(int32_t id) override { Id = id; }
  } recorder;
  EXPECT_EQ(connection.Send(String("later"), Payload(), 0, &recorder), 3);
  EXPECT_EQ(recorder.Id, 3);

  const std::string first = R"({"action":"publish-message","messageId":1,"payload":{"topic":"t"}})";
  const std::string second = R"({"action":"publish-message","messageId":2,"payload":{"topic":"t"}})";
  const std::string third = R"({"action":"later","messageId":3,"payload":{}})";
  // Send may return before the runtime has the text, so wait for all three before comparing.
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(3)));
  EXPECT_EQ(runtime.Received(), (Entries{first, second, third}));
  EXPECT_EQ(journal.Told(), (Entries{"write " + first, "write " + second, "write " + third}));

  // A payload text that is no JSON sends nothing and takes no id.
  ErrorCapture errors;
  Payload broken;
  // Puts in an opening brace alone, which cannot be parsed.
  broken.Assign("{", 1);
  EXPECT_EQ(connection.Send(String("x"), broken, 0, &recorder), 0);
  EXPECT_EQ(recorder.Id, 3);
  EXPECT_EQ(connection.Send(String("y"), Payload(), 0), 4);
  // Three writes and the one just sent; the refused payload was not told to the listener either.
  EXPECT_EQ(journal.Told().size(), 4u);
}

// A payload that was not written goes out as its members, checked first;
// a text that is not the one the payload wrote is read before it goes.
TEST_F(ConnectionConcurrency, SendWritesAPayloadsMembersOrItsCheckedText) {
  Payload members;
  // Set in the order b, a; the envelope lists them by name, a first.
  members.Set("b", Value(1)).Set("a", Value(String("x")));
  EXPECT_EQ(connection.Send(String("m"), members, 0), 1);
  EXPECT_TRUE(members.IsEmpty()) << "the payload itself is not written";
  ErrorCapture errors;
  Payload edited("a", Value(String("x")));
  ASSERT_TRUE(edited.Construct());
  // The text is now {"a":"x"}} and no longer the one Construct wrote, so Send reads it and refuses
  // it.
  edited.Append('}');
  EXPECT_EQ(connection.Send(String("e"), edited, 0), 0);
  // A lone quotation mark would end its own string, so the members cannot be written.
  Payload refused("a", Value(String("\"")));
  EXPECT_EQ(connection.Send(String("r"), refused, 0), 0);
  EXPECT_EQ(LogMessages(errors.Text()).back(),
            "Payload::Construct - Invalid string value for member a\n");
  // Follows id 1 directly: the two refused sends took none.
  EXPECT_EQ(connection.Send(String("y"), Payload(), 0), 2);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(2)));
  EXPECT_EQ(runtime.Received(), (Entries{R"({"action":"m","messageId":1,"payload":{"a":"x","b":1}})",
                                         R"({"action":"y","messageId":2,"payload":{}})"}));
}

TEST_F(ConnectionConcurrency, VerdictsDecideWhichTextsReachTheFilters) {
  Filter one(journal, "one");
  Filter two(journal, "two");
  connection.Filters.Insert(&one);
  connection.Filters.Insert(&two);
  // Filters are asked in the order of the set.
  Filter& first = connection.Filters.First().Reference() == &one ? one : two;
  // Which of the two comes first is up to the set and not to the order of insertion, so the
  // expected entries are worked out from it.
  const std::string asked = &first == &one ? "one e" : "two e";
  const std::string next = &first == &one ? "two e" : "one e";

  // Verdicts 1 and 3 let a text pass, 0 and 2 stop it. The listener's verdict holds for both
  // filters, the first filter's only for the second, which is why {1, 2} still asks the first.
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
    // The journal is not emptied between the cases, so each one compares only what it added.
    const size_t before = journal.Told().size();
    runtime.Push(Pushed("e"));
    // Waits up to five seconds for the text and tells it on this thread, so the entries are
    // complete when it returns.
    connection.Run(5000);
    Entries expected{"read " + Pushed("e")};
    if (c.First)
      expected.push_back(asked);
    if (c.Second)
      expected.push_back(next);
    const Entries told = journal.Told();
    EXPECT_EQ(Entries(told.begin() + static_cast<long>(before), told.end()), expected);
  }
}

TEST_F(ConnectionConcurrency, AFilterDetachedWhileTheFiltersAreToldIsNotToldAfter) {
  // Three filters in the set's order; the first, when told, detaches itself
  // and the last, so only the middle one hears after it.
  class Detaching : public Filter {
  public:
    using Filter::Filter;
    // Journals first, then detaches; it may take itself out while its own call is still running.
    int32_t OnMessage(Message& message) override {
      const int32_t verdict = Filter::OnMessage(message);
      for (MessageFilter* filter : Leaving)
        Owner->Detach(filter);
      return verdict;
    }
    // Set only for the filter that detaches. The others have nothing in Leaving and never use it.
    Connection* Owner = nullptr;
    std::vector<MessageFilter*> Leaving;
  };
  Detaching a(journal, "a"), b(journal, "b"), c(journal, "c");
  std::vector<Detaching*> ordered{&a, &b, &c};
  // std::less orders pointers to separate objects reliably, which a plain < does not promise.
  std::sort(ordered.begin(), ordered.end(), std::less<Detaching*>());
  for (Detaching* filter : ordered)
    connection.Attach(filter);
  // The rest of the test assumes that the set goes by address; this checks it.
  ASSERT_EQ(connection.Filters.First().Reference(), ordered[0]);
  ordered[0]->Owner = &connection;
  ordered[0]->Leaving = {ordered[0], ordered[2]};

  runtime.Push(Pushed("e"));
  connection.Run(5000);
  runtime.Push(Pushed("f"));
  connection.Run(5000);
  const auto name = [&](int i) { return ordered[i] == &a ? "a" : ordered[i] == &b ? "b" : "c"; };
  // Text e reaches the first and the middle filter, text f only the middle one.
  EXPECT_EQ(journal.Told(), (Entries{"read " + Pushed("e"), name(0) + std::string(" e"),
                                     name(1) + std::string(" e"), "read " + Pushed("f"),
                                     name(1) + std::string(" f")}));
  EXPECT_EQ(connection.Filters.Count, 1);
}

TEST_F(ConnectionConcurrency, FiltersComeAndGoWhileTheListenThreadTellsThem) {
  // Each acknowledgement is told to the filters on the listen thread while
  // this thread attaches, detaches and deletes short-lived ones: a detached
  // filter must never be told again.
  Filter staying(journal, "staying");
  connection.Attach(&staying);
  connection.Start();
  // A journal of its own, as how often the passing filters are told depends on timing and would
  // upset the count below.
  Journal passing;
  constexpr int sends = 300;
  for (int i = 0; i < sends; ++i) {
    auto* filter = new Filter(passing, "passing");
    connection.Attach(filter);
    ASSERT_NE(connection.Send(String("x"), Payload(), 0), 0);
    // The filter is deleted right after this, so Detach must not return while the listen thread is
    // inside the filter or may still call it.
    connection.Detach(filter);
    delete filter;
  }
  // Each send leaves three entries: its write, the reading of its acknowledgement and the staying
  // filter's line. 300 sends make 900.
  EXPECT_TRUE(journal.WaitForCount(3 * sends));
  // Ends the calls into the staying filter before it goes out of scope.
  connection.Stop();
  connection.Join();
  const Entries told = journal.Told();
  EXPECT_EQ(std::count(told.begin(), told.end(), std::string("staying ack")), sends);
}

TEST_F(ConnectionConcurrency, AStepDeliversEveryQueuedTextAndDropsWhatIsNoEnvelope) {
  Filter filter(journal, "filter");
  connection.Filters.Insert(&filter);
  runtime.Push("not json");
  runtime.Push(Pushed("b"));
  // Both texts must be queued before the poll, as the test is about one step taking them all.
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 2; }));
  ErrorCapture errors;
  connection.Poll(0);
  EXPECT_NE(errors.Text().find("Connection::Run - Invalid message format: not json\n"),
            std::string::npos);
  // The listener hears a text before it is parsed, so even the one that is no envelope is told to
  // it; only the filter is spared.
  EXPECT_EQ(journal.Told(), (Entries{"read not json", "read " + Pushed("b"), "filter b"}));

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
      // Says that the first poll is now inside the filter. The wait has a limit, so a test that
      // fails early does not hang.
      Inside.Raise();
      Release.Wait(5s);
      return 1;
    }
    Flag Inside;
    Flag Release;
  } holding;
  connection.Filters.Insert(&holding);
  runtime.Push(Pushed("a"));
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 1; }));
  auto first = std::async(std::launch::async, [&] { connection.Poll(0); });
  // From here on the first poll is under way and cannot finish before Release is raised.
  ASSERT_TRUE(holding.Inside.Wait(5s));
  EXPECT_TRUE(connection.IsPolling());

  runtime.Push(Pushed("b"));
  // The first text has been taken already, so the one counted here is the second.
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 1; }));
  // May neither wait out its five seconds nor take the text; the count on the next line shows that
  // it is still queued.
  connection.Poll(5000);
  EXPECT_EQ(connection.Transport.ReadCount(), 1);
  holding.Release.Raise();
  first.get();
  EXPECT_FALSE(connection.IsPolling());
  // With the first poll over, polling works again and the text left behind is delivered.
  connection.Poll(0);
  EXPECT_EQ(journal.Told(), (Entries{"read " + Pushed("a"), "read " + Pushed("b")}));
}

TEST_F(ConnectionConcurrency, AnIdleListenThreadCostsNoProcessorAndStopsAtOnce) {
  connection.Start();
  // A second start while the thread runs must change nothing: one Stop and one Join still end it.
  connection.Start();
  runtime.Push(Pushed("a"));
  ASSERT_TRUE(journal.WaitForCount(1));

  // A loop that asked again and again instead of waiting would use far more than the twentieth of
  // a processor allowed here.
  const ProcessorUse idle = ProcessorUse::While([] { std::this_thread::sleep_for(500ms); });
  EXPECT_LT(idle.Share(), 0.05);

  // The thread is waiting for a text at this point, so Stop has to wake it and not sit out the
  // wait.
  const auto stopping = std::chrono::steady_clock::now();
  connection.Stop();
  connection.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 500ms);
  EXPECT_FALSE(connection.IsListening());
  EXPECT_EQ(journal.Told(), (Entries{"read " + Pushed("a")}));

  // Started again, it listens again.
  connection.Start();
  runtime.Push(Pushed("b"));
  EXPECT_TRUE(journal.WaitForCount(2));
  connection.Stop();
  connection.Join();
}

TEST_F(ConnectionConcurrency, TextsBeforeACloseComeFirstThenClosedIsToldOnce) {
  connection.Start();
  runtime.Push(Pushed("a"));
  runtime.Push(Pushed("b"));
  // Closed straight after the pushes, so the end may be known before the texts are read; they
  // still have to come first.
  runtime.Close();
  ASSERT_TRUE(journal.WaitForCount(3));
  EXPECT_EQ(journal.Told(), (Entries{"read " + Pushed("a"), "read " + Pushed("b"), "state CLOSED"}));
  EXPECT_EQ(connection.Status(), Connection::CLOSED);

  // The loop waits for a new connection instead of spinning.
  const ProcessorUse idle = ProcessorUse::While([] { std::this_thread::sleep_for(300ms); });
  EXPECT_LT(idle.Share(), 0.05);
  // The end has been told already; a further step must not tell it again.
  connection.Poll(0);
  EXPECT_EQ(journal.Told().size(), 3u);

  // A new connection wakes it.
  ASSERT_TRUE(connection.Transport.Connect("127.0.0.1", runtime.Port(), 0));
  connection.SetStatus(Connection::CONNECT);
  connection.SetStatus(Connection::READY);
  // The earlier client is gone, so the one counted here is the new connection.
  ASSERT_TRUE(runtime.WaitForClients(1));
  runtime.Push(Pushed("c"));
  // Three entries from before, then CONNECT, READY and the new text make six.
  ASSERT_TRUE(journal.WaitForCount(6));
  EXPECT_EQ(journal.Told().back(), "read " + Pushed("c"));
  connection.Stop();
  connection.Join();
}

TEST_F(ConnectionConcurrency, NoTextIsTakenWhileConnecting) {
  connection.SetStatus(Connection::CONNECT);
  connection.Start();
  // Stands for a reply the authorisation is waiting for. If a receive step took it, Connect would
  // never see it.
  runtime.Push("reply");
  ASSERT_TRUE(Eventually([&] { return connection.Transport.ReadCount() == 1; }));
  // The listen thread, a poll and a run all get their chance here, and each has to leave the text
  // alone.
  connection.Poll(0);
  connection.Run(20);
  // What the authorisation reads is still there for it.
  String reply;
  ASSERT_TRUE(connection.Transport.Read(reply, 5000));
  EXPECT_EQ(Text(reply), "reply");

  connection.SetStatus(Connection::READY);
  runtime.Push(Pushed("a"));
  // Two changes of state and the one text; the reply never shows up among them.
  ASSERT_TRUE(journal.WaitForCount(3));
  EXPECT_EQ(journal.Told(), (Entries{"state CONNECT", "state READY", "read " + Pushed("a")}));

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
  // ERROR comes first, so that the id of the second round, 1, shows that the refused sender used
  // none up.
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
    // The sender may start only once the gate is closed, or it could slip through before there is
    // anything to wait for.
    ASSERT_TRUE(closed.Wait(5s));
    auto sender = std::async(std::launch::async, [&] {
      return connection.Send(String("x"), Payload(), 0);
    });
    // Still waiting after 50 ms, as the outcome is not set until settle is raised.
    EXPECT_EQ(sender.wait_for(50ms), std::future_status::timeout);
    settle.Raise();
    ASSERT_EQ(sender.wait_for(5s), std::future_status::ready);
    // The sender released by ERROR took no id.
    EXPECT_EQ(sender.get(), outcome == Connection::READY ? 1 : 0);
    // The thread uses the flags of this round, so it has to end before they do.
    authorisation.join();
  }
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  EXPECT_EQ(runtime.Received(), (Entries{R"({"action":"x","messageId":1,"payload":{}})"}));
}

TEST_F(ConnectionConcurrency, DestructionStopsTheListenThread) {
  const int threads = ThreadCount();
  {
    Connection listening(String("app"), String(), 0);
    ASSERT_TRUE(listening.Transport.Connect("127.0.0.1", runtime.Port(), 0));
    listening.SetStatus(Connection::READY);
    listening.Start();
    // The fixture's own connection is the other client; the check after the block expects it
    // alone.
    ASSERT_TRUE(runtime.WaitForClients(2));
  }
  // The block has destroyed the second connection without a Stop or Join of its own, so the
  // destructor has to end both the socket and the thread.
  EXPECT_TRUE(runtime.WaitForClients(1));
  EXPECT_TRUE(Eventually([&] { return ThreadCount() == threads; }));
}

TEST_F(ConnectionConcurrency, SendsAndTheListenThreadTellTheSameListenersAtOnce) {
  // Every send is told to the listener on this thread while the listen
  // thread tells it the acknowledgements of the earlier ones. The sends stay
  // below the write queue's limit, so none of them is dropped unwritten.
  Filter filter(journal, "filter");
  connection.Filters.Insert(&filter);
  connection.Start();
  constexpr int sends = 900;
  for (int i = 0; i < sends; ++i)
    ASSERT_NE(connection.Send(String("x"), Payload(), 0), 0);
  // 900 sends with a write, a read and a filter entry each make 2700.
  EXPECT_TRUE(journal.WaitForCount(3 * sends));
  connection.Stop();
  connection.Join();
  const Entries told = journal.Told();
  // Searching backwards from position 0 finds the word only at the start, so this counts the
  // entries that begin with it.
  EXPECT_EQ(std::count_if(told.begin(), told.end(),
                          [](const std::string& entry) { return entry.rfind("write ", 0) == 0; }),
            sends);
  EXPECT_EQ(std::count(told.begin(), told.end(), std::string("filter ack")), sends);
}

TEST_F(AuthorizationConcurrency, ReachesReadyOnceTheTokenIsInTheNamedFile) {
  EXPECT_EQ(ConnectAndSettle(connection), Connection::READY);
  EXPECT_EQ(journal.Told(), (Entries{"state CONNECT", "state READY"}));
  // The runtime accepts only a file that holds exactly its token.
  EXPECT_EQ(runtime.Received(), (Entries{FIRST_REQUEST, SECOND_REQUEST}));
  // The token file may be read and written by its owner and by nobody else.
  EXPECT_EQ(std::filesystem::status(runtime.Folder() / "token-1").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(runtime.Handshakes(),
            (std::vector<Runtime::Handshake>{{"/", "http://origin", "default"}}));

  EXPECT_EQ(connection.Send(String("x"), Payload(), 0), 1);
  // No listen thread runs here, so the acknowledgement is told by this call and is the last entry
  // once it returns.
  connection.Run(5000);
  EXPECT_EQ(journal.Told().back(),
            R"(read {"action":"ack","correlationId":1,"payload":{"success":true}})");
}

TEST_F(AuthorizationConcurrency, TheTraceShowsTheTokenAsStars) {
  // Must begin before Connect, as the trace is printed while the authorisation runs.
  testing::internal::CaptureStdout();
  const int32_t status = ConnectAndSettle(connection);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, Connection::READY);
  const std::string token = Read(runtime.Folder() / "token-1");
  // An empty text is found at position 0 of everything, so the next check would fail for the wrong
  // reason.
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(printed.find(token), std::string::npos) << printed;
  // The received text's line and the exchange's line, each with the file.
  const std::string offer = R"({"action":"external-authorization-response","payload":{"file":")" +
                            (runtime.Folder() / "token-1").string() + R"(","token":"***"}})";
  // The trace gives the length of the text as received but shows three stars for the token. With a
  // token of 8 characters the number is the length of the shown text plus 5.
  EXPECT_NE(printed.find("rx " + std::to_string(offer.size() - 3 + token.size()) + " '" + offer + "'\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Connection::Connect - Message: " + offer + "\n"), std::string::npos)
      << printed;
}

TEST_F(AuthorizationConcurrency, EveryFailureAfterTheTransportOpenedEndsInError) {
  // Only the beginning of the reply; the expected lines are compared as prefixes, so what follows
  // may differ.
  const std::string offer = R"({"action":"external-authorization-response")";
  struct Case {
    Authorization Mode;
    std::string Line; // the connection's error line; empty for none
  } cases[] = {
      {Authorization::REJECT, ""},
      {Authorization::NO_SUCCESS, ""},
      {Authorization::NUMERIC_TOKEN, "Connection::Connect - Missing payload: " + offer},
      {Authorization::NOT_JSON, "Connection::Connect - Missing JSON\n"},
      {Authorization::NO_PAYLOAD, "Connection::Connect - Missing payload: " + offer},
      {Authorization::CLOSE, "Connection::Connect - No reply to request-external-authorization\n"},
      {Authorization::SILENT, "Connection::Connect - No reply to request-external-authorization\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Mode));
    runtime.SetAuthorization(c.Mode);
    Journal told;
    Listener watcher(told);
    // Declared after its journal and listener, so it is gone before they are.
    Connection failing(String("app"), String(), runtime.Port());
    // Keeps the case in which the runtime never answers to 300 ms, well within the two seconds
    // allowed below.
    failing.AuthorizationLimit = 300;
    ErrorCapture errors;
    const auto start = std::chrono::steady_clock::now();
    // Answers true even though the attempt will fail: the transport has opened, and the failure
    // comes later as a status.
    ASSERT_TRUE(failing.Connect(&watcher, String("file-token")));
    // A sender that comes while the runtime is asked waits for the outcome.
    auto sender = std::async(std::launch::async, [&] {
      return failing.Send(String("x"), Payload(), 0);
    });
    ASSERT_EQ(sender.wait_for(2s), std::future_status::ready);
    // The outcome is ERROR in every case, so the waiting sender is let go without an id.
    EXPECT_EQ(sender.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(told.Told(), (Entries{"state CONNECT", "state ERROR"}));

    const auto messages = LogMessages(errors.Text());
    // Where no line is expected, nothing at all may be logged; otherwise one line with the right
    // beginning is enough.
    if (c.Line.empty())
      EXPECT_TRUE(messages.empty()) << errors.Text();
    else
      EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                              [&](const std::string& m) { return m.rfind(c.Line, 0) == 0; }))
          << errors.Text();
  }
}

TEST_F(AuthorizationConcurrency, AConnectThatCannotBeginTellsErrorOnceAndOpensNothing) {
  ErrorCapture errors;
  Connection closed(String("app"), String(), Sorrel::Test::ClosedPort().Port());
  EXPECT_FALSE(closed.Connect(&listener, String("file-token")));
  EXPECT_EQ(closed.Status(), Connection::ERROR);
  EXPECT_EQ(closed.Listeners.Count, 1);
  // CONNECT is not told, as the transport never opened.
  EXPECT_EQ(journal.Told(), Entries{"state ERROR"});
  // Told again for the next connect that fails, which is news to a caller
  // that waits for the outcome.
  EXPECT_FALSE(closed.Connect(&listener, String("file-token")));
  EXPECT_EQ(journal.Told(), (Entries{"state ERROR", "state ERROR"}));

  // A uuid that would break out of its JSON string opens nothing.
  for (const char* name : {"a\"b", "a\\", "a\\q", "a\x01" "b"}) {
    // The names hold a bare quotation mark, a lone backslash, an unknown escape and a control
    // character. The last literal is split because the b would otherwise be read as a further
    // digit of the hexadecimal escape.
    Journal told;
    Listener watcher(told);
    Connection named(String(name), String(), runtime.Port());
    EXPECT_FALSE(named.Connect(&watcher, String("file-token"))) << name;
    EXPECT_EQ(named.Status(), Connection::ERROR);
    EXPECT_EQ(told.Told(), Entries{"state ERROR"}) << name;
  }
  // The uuid is checked before the transport opens, so the runtime has not seen even a handshake.
  EXPECT_TRUE(runtime.Handshakes().empty());
  const auto messages = LogMessages(errors.Text());
  EXPECT_TRUE(Contains(messages, "Connection::Connect - WebSockets server not available\n"));
  EXPECT_TRUE(Contains(messages, "Connection::Connect - Invalid uuid: a\"b\n"));
  EXPECT_TRUE(Contains(messages, "Connection::Connect - Invalid uuid: a\\q\n"));

  // One that is escaped already is sent as it stands.
  Connection escaped(String("a\\\"b"), String(), runtime.Port());
  // The name is a\"b, with its backslash, and must not be escaped a second time.
  EXPECT_EQ(ConnectAndSettle(escaped), Connection::READY);
  EXPECT_NE(runtime.Received()[0].find(R"("uuid": "a\"b")"), std::string::npos);
}

TEST_F(AuthorizationConcurrency, AConnectWhoseThreadCannotStartTellsErrorAtOnceAndTheNextConnects) {
  const int threads = ThreadCount();
  {
    ErrorCapture errors;
    // Lasts to the end of the block only, so that the second connect further down can start its
    // threads.
    PlatformRefusal refusal(PlatformRefusal::REFUSE_THREADS);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection.Connect(&listener, String("file-token")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(Contains(LogMessages(errors.Text()),
                         "Connection::Connect - WebSockets server not available\n"))
        << errors.Text();
  }
  EXPECT_EQ(connection.Status(), Connection::ERROR);
  EXPECT_EQ(journal.Told(), Entries{"state ERROR"});
  // Whatever the failed attempt had started must be gone again, its threads as well as its client
  // on the runtime's side.
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }));
  EXPECT_TRUE(runtime.WaitForClients(0));

  EXPECT_EQ(ConnectAndSettle(connection), Connection::READY);
  // The failed attempt told ERROR without a CONNECT; the next one runs through both of its states
  // as usual.
  EXPECT_EQ(journal.Told(), (Entries{"state ERROR", "state CONNECT", "state READY"}));
}

TEST_F(AuthorizationConcurrency, TokenPathsThatCouldLeadElsewhereEndInError) {
  TemporaryFolder folder;
  const std::string victim = folder.Write("victim", "precious");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_symlink(victim, folder / "link");
  // In turn: a relative path, one that goes up a folder, one with a dot in it, a symbolic link,
  // and a path in a folder that does not exist.
  for (const std::string& path : {std::string("victim"), folder / "sub/../victim",
                                 folder / "./victim", folder / "link", folder / "missing/token"}) {
    SCOPED_TRACE(path);
    runtime.SetTokenFile(path);
    Connection named(String("app"), String(), runtime.Port());
    ErrorCapture errors;
    EXPECT_EQ(ConnectAndSettle(named), Connection::ERROR);
    EXPECT_NE(errors.Text().find("PrivateFile::Write - Could not write \"" + path + "\""),
              std::string::npos)
        << errors.Text();
  }
  // No path may have written through to the file, and the folder that was missing must not have
  // been made.
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  // The second request was never sent.
  EXPECT_EQ(runtime.Received(), Entries(5, FIRST_REQUEST));

  // An existing regular file is replaced whole.
  const std::string existing = folder.Write("existing", "an older text, longer than a token");
  runtime.SetTokenFile(existing);
  EXPECT_EQ(ConnectAndSettle(connection), Connection::READY);
  // The older text has 34 characters, so writing over it without cutting it off would leave at
  // least that many.
  EXPECT_LT(Read(existing).size(), 20u);
}

TEST_F(AuthorizationConcurrency, ConnectingAgainEndsThePreviousConnectionFirst) {
  ASSERT_EQ(ConnectAndSettle(connection), Connection::READY);
  // The runtime's last text stays unread, and a request is left unsent.
  runtime.Push(Pushed("a"));
  runtime.Close();
  ASSERT_TRUE(Eventually([&] {
    // Waits for both: the text has to be queued and the socket ended, while the connection's
    // status is still READY because no receive step has run.
    return connection.Transport.ReadCount() == 1 &&
           WebSockets::IsEnded(connection.Transport.State());
  }));
  // Accepted and numbered on the strength of that status, though the socket can no longer carry
  // it.
  EXPECT_EQ(connection.Send(String("x"), Payload(), 0), 1);

  ErrorCapture errors;
  EXPECT_EQ(ConnectAndSettle(connection), Connection::READY);
  // Connecting again first tells the text left unread, then the end of the old connection, and
  // only then begins the new one.
  EXPECT_EQ(journal.Told(),
            (Entries{"state CONNECT", "state READY", R"(write {"action":"x","messageId":1,"payload":{}})",
                     "read " + Pushed("a"), "state CLOSED", "state CONNECT", "state READY"}));
  EXPECT_EQ(LogMessages(errors.Text()),
            std::vector<std::string>{
                "Connection::Connect - 1 requests of the previous connection were not sent\n"});
  // Two authorisations and no request x: what could not be written is counted in the error line
  // and not sent on the new connection.
  EXPECT_EQ(runtime.Received(),
            (Entries{FIRST_REQUEST, SECOND_REQUEST, FIRST_REQUEST, SECOND_REQUEST}));

  // Again over a live connection: the runtime keeps one client, the
  // connection one listener.
  const int threads = ThreadCount();
  connection.Start();
  EXPECT_EQ(ConnectAndSettle(connection), Connection::READY);
  EXPECT_TRUE(runtime.WaitForClients(1));
  EXPECT_EQ(connection.Listeners.Count, 1);
  // The ids run on across connections: the unsent request took 1.
  EXPECT_EQ(connection.Send(String("y"), Payload(), 0), 2);
  // The acknowledgement may be read before the sender tells its write.
  EXPECT_TRUE(journal.WaitForCount(12));
  EXPECT_TRUE(Contains(journal.Told(),
                     R"(read {"action":"ack","correlationId":2,"payload":{"success":true}})"));
  connection.Stop();
  connection.Join();
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }));
}

TEST_F(AuthorizationConcurrency, ConnectingAgainFirstWritesWhatThePreviousConnectionAccepted) {
  constexpr int count = 500;
  ASSERT_EQ(ConnectAndSettle(connection), Connection::READY);
  // Nothing waits for the runtime here, so some of the requests may still be queued when the next
  // Connect begins.
  for (int index = 0; index < count; ++index)
    ASSERT_EQ(connection.Send(String("x"), Payload(), 0), index + 1);
  ErrorCapture errors;
  EXPECT_EQ(ConnectAndSettle(connection), Connection::READY);
  EXPECT_TRUE(LogMessages(errors.Text()).empty()) << errors.Text();
  // The authorisation requests are among the received texts too, so only those with the action x
  // are counted.
  EXPECT_TRUE(runtime.WaitFor([&](const Runtime::Texts& texts) {
    return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
             return Runtime::Action(text) == "x";
           }) == count;
  }));
}

TEST_F(ConnectionConcurrency, DestructionWaitsForNoSocketThatIsGoneAndCountsWhatItDrops) {
  // Held by pointer, so that the moment of its destruction can be chosen and timed.
  auto ending = std::make_unique<Connection>(String("app"), String(), 0);
  ASSERT_TRUE(ending->Transport.Connect("127.0.0.1", runtime.Port(), 0));
  ending->SetStatus(Connection::READY);
  runtime.Close();
  ASSERT_TRUE(Eventually([&] { return WebSockets::IsEnded(ending->Transport.State()); }));
  // No receive step has seen the end: the connection still takes requests.
  EXPECT_EQ(ending->Send(String("x"), Payload(), 0), 1);
  EXPECT_EQ(ending->Send(String("y"), Payload(), 0), 2);
  ErrorCapture errors;
  const auto start = std::chrono::steady_clock::now();
  ending.reset();
  // The two queued requests can no longer be written, so the destructor must drop them and not
  // wait for them to go out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(LogMessages(errors.Text()),
            std::vector<std::string>{"Connection::~Connection - 2 requests were not sent\n"});
}

TEST_F(AuthorizationConcurrency, DestroyingAConnectionThatAuthorizesEndsItAtOnce) {
  // The runtime will not answer, so the authorisation is still waiting when the connection goes.
  runtime.SetAuthorization(Authorization::SILENT);
  const int threads = ThreadCount();
  const auto start = std::chrono::steady_clock::now();
  {
    Connection waiting(String("app"), String(), runtime.Port());
    ASSERT_TRUE(waiting.Connect(&listener, String("file-token")));
    // Once the first request has arrived the authorisation is under way, and destruction has to
    // break into it.
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // The destructor still tells the listener how the attempt ended, so a listener has to outlive
  // its connection.
  EXPECT_EQ(journal.Told(), (Entries{"state CONNECT", "state ERROR"}));
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }));
}
