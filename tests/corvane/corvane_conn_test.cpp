#include "corvane/corvane_conn.h"

#include "corvane/message.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/receive_mode.h"
#include "support/runtime/runtime.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace Corvane::Desktop;
using Corvane::Test::Authorization;
using Corvane::Test::ReceiveMode;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::Contains;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::Journal;
using Sorrel::Test::LogMessages;
using Sorrel::Test::ThreadCount;
using namespace std::chrono_literals;

namespace {

using Entries = Journal::Entries;

// The callbacks write into the Journal that is the handle's context.
Journal& JournalOf(corvane_conn* conn) { return *static_cast<Journal*>(corvane_conn_context(conn)); }

int TellStatus(corvane_conn* conn, int status) {
  JournalOf(conn).Add(std::string("state ") + Connection::StatusName(status));
  return 0;
}

int Record(corvane_conn* conn, int direction, const char* bytes, int length) {
  JournalOf(conn).Add((direction == CORVANE_CONN_RECEIVED ? "read " : "write ") +
                      std::string(bytes, static_cast<size_t>(length)));
  return 1;
}

int Refuse(corvane_conn* conn, int direction, const char* bytes, int length) {
  Record(conn, direction, bytes, length);
  return 0;
}

class CFilter : public MessageFilter {
public:
  explicit CFilter(Journal& journal) : Log(journal) {}
  int32_t OnMessage(Message&) override {
    Log.Add("filter");
    return 1;
  }

private:
  Journal& Log;
};

// A stand-in runtime and a handle for a connection to it, whose callbacks
// write into `journal`.
class Handle : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    conn = corvane_conn_create("app", "", runtime.Port(), &journal);
    corvane_conn_status(conn, &TellStatus);
  }
  void TearDown() override { corvane_conn_destroy(conn); }

  // Polls as fast as it can until the status is no longer CONNECT and the
  // status callback has been told so (the status changes before its
  // listeners hear of it).
  void PollUntilSettled() {
    Eventually([&] {
      corvane_conn_poll(conn);
      return conn->Connection->Status() != Connection::CONNECT;
    });
    const std::string settled = std::string("state ") + Connection::StatusName(conn->Connection->Status());
    Eventually([&] {
      const Entries told = journal.Told();
      return std::find(told.begin(), told.end(), settled) != told.end();
    });
  }

  Runtime runtime;
  Journal journal;
  corvane_conn* conn = nullptr;
};

using CorvaneConnConcurrency = Handle;

// What a status function saw of one handle: the statuses, and whether each
// came on the thread that made the handle.
struct Witness {
  Journal Statuses;
  std::thread::id Caller = std::this_thread::get_id();
};

int TellStatusAndThread(corvane_conn* conn, int status) {
  auto& witness = *static_cast<Witness*>(corvane_conn_context(conn));
  witness.Statuses.Add(std::string("state ") + Connection::StatusName(status) +
                       (std::this_thread::get_id() == witness.Caller ? "" : " elsewhere"));
  return 0;
}

// Tells as TellStatus does, but lingers before it records the outcome of the
// authorisation (the second status), as a program that does some work on
// READY: a change another thread makes meanwhile must wait for it.
int TellStatusSlowly(corvane_conn* conn, int status) {
  if ((status == CORVANE_CONN_READY || status == CORVANE_CONN_ERROR) &&
      JournalOf(conn).Told().size() == 1)
    std::this_thread::sleep_for(5ms);
  return TellStatus(conn, status);
}

class StatusOnRuntime : public ::testing::TestWithParam<ReceiveMode> {
protected:
  void SetUp() override { ASSERT_TRUE(runtime.IsRunning()); }

  bool Listening() const { return GetParam() == ReceiveMode::LISTENING; }
  // Runs a receive step on this thread when the test polls.
  void Step(corvane_conn* conn) const {
    if (!Listening())
      corvane_conn_poll(conn);
  }

  Runtime runtime;
};

using CorvaneConnStatusConcurrency = StatusOnRuntime;

} // namespace

TEST(CorvaneConn, ANullHandleIsAHarmlessNoOp) {
  EXPECT_EQ(corvane_conn_destroy(nullptr), 0u);
  EXPECT_EQ(corvane_conn_context(nullptr), nullptr);
  EXPECT_EQ(corvane_conn_status(nullptr, &TellStatus), nullptr);
  EXPECT_EQ(corvane_conn_listen(nullptr, &Record), nullptr);
  for (int (*function)(corvane_conn*) : {&corvane_conn_connect, &corvane_conn_start,
                                         &corvane_conn_stop, &corvane_conn_join,
                                         &corvane_conn_poll})
    EXPECT_EQ(function(nullptr), 0);
}

TEST(CorvaneConn, AHandleThatNeverConnectedPollsQuietly) {
  Journal journal;
  corvane_conn* conn = corvane_conn_create(nullptr, nullptr, 9696, &journal);
  EXPECT_EQ(corvane_conn_context(conn), &journal);
  EXPECT_EQ(corvane_conn_status(conn, &TellStatus), conn);
  EXPECT_EQ(corvane_conn_listen(conn, &Record), conn);
  EXPECT_EQ(corvane_conn_poll(conn), 0);
  EXPECT_EQ(corvane_conn_join(conn), 0);
  EXPECT_EQ(conn->Connection->Status(), Connection::NONE);
  EXPECT_EQ(Sorrel::Test::Text(conn->Connection->Host), "127.0.0.1");
  EXPECT_TRUE(journal.Told().empty());
  EXPECT_EQ(corvane_conn_destroy(conn), reinterpret_cast<uintptr_t>(conn));
}

TEST_F(CorvaneConnConcurrency, AConnectThatCannotBeginTellsErrorOnceOnTheCallersThreadAndNothingLater) {
  struct Case {
    const char* Name;
    int Port;
    const char* Line;
  } cases[] = {
      {"app", Sorrel::Test::ClosedPort().Port(), "Connection::Connect - WebSockets server not available\n"},
      {"a\"b", runtime.Port(), "Connection::Connect - Invalid uuid: a\"b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Witness witness;
    corvane_conn* failing = corvane_conn_create(c.Name, "127.0.0.1", c.Port, &witness);
    corvane_conn_status(failing, &TellStatusAndThread);
    {
      ErrorCapture errors;
      EXPECT_EQ(corvane_conn_connect(failing), 0);
      EXPECT_TRUE(Contains(LogMessages(errors.Text()), c.Line)) << errors.Text();
    }
    EXPECT_EQ(witness.Statuses.Told(), Entries{"state ERROR"});
    // Receive steps on both kinds of thread at once, for a while, tell
    // nothing of a transport that never opened.
    corvane_conn_start(failing);
    const auto end = std::chrono::steady_clock::now() + 200ms;
    while (std::chrono::steady_clock::now() < end)
      corvane_conn_poll(failing);
    corvane_conn_stop(failing);
    corvane_conn_join(failing);
    EXPECT_EQ(failing->Connection->Status(), Connection::ERROR);
    EXPECT_EQ(witness.Statuses.Told(), Entries{"state ERROR"});
    // A connect that fails again is told again: a program that waits for
    // READY or ERROR learns of every attempt.
    {
      ErrorCapture errors;
      corvane_conn_connect(failing);
    }
    EXPECT_EQ(witness.Statuses.Told(), (Entries{"state ERROR", "state ERROR"}));
    corvane_conn_destroy(failing);
  }
  EXPECT_TRUE(runtime.Handshakes().empty());
}

TEST_F(CorvaneConnConcurrency, APollLoopStartedRightAfterConnectReachesReady) {
  corvane_conn_listen(conn, &Record);
  EXPECT_EQ(corvane_conn_connect(conn), 0);
  PollUntilSettled();
  // The polls took none of the runtime's replies.
  EXPECT_EQ(journal.Told(), (Entries{"state CONNECT", "state READY"}));

  runtime.Push(R"({"action":"e","payload":{}})");
  EXPECT_TRUE(Eventually([&] {
    corvane_conn_poll(conn);
    return journal.Told().size() == 3;
  }));
  EXPECT_EQ(journal.Told().back(), R"(read {"action":"e","payload":{}})");
}

TEST_F(CorvaneConnConcurrency, TheTrafficFunctionDecidesWhatReachesTheFilters) {
  CFilter filter(journal);
  conn->Connection->Filters.Insert(&filter);
  corvane_conn_connect(conn);
  PollUntilSettled();
  ASSERT_EQ(conn->Connection->Status(), Connection::READY);

  const std::string event = R"({"action":"e","payload":{}})";
  struct Case {
    corvane_conn_traffic_fn Function;
    Entries Told;
  } cases[] = {
      {nullptr, {"filter"}},
      {&Record, {"read " + event, "filter"}},
      {&Refuse, {"read " + event}},
  };
  for (const Case& c : cases) {
    corvane_conn_listen(conn, c.Function);
    const size_t before = journal.Told().size();
    runtime.Push(event);
    ASSERT_TRUE(Eventually([&] { return conn->Connection->Transport.ReadCount() == 1; }));
    corvane_conn_poll(conn);
    const Entries told = journal.Told();
    EXPECT_EQ(Entries(told.begin() + static_cast<long>(before), told.end()), c.Told);
  }

  // Sent requests are shown too.
  EXPECT_EQ(conn->Connection->Send(String("x"), Payload(), 0), 1);
  EXPECT_EQ(journal.Told().back(), R"(write {"action":"x","messageId":1,"payload":{}})");
}

TEST_F(CorvaneConnConcurrency, ConnectingTwiceListensOnceAndDestroyLeavesNoThread) {
  const int threads = ThreadCount();
  corvane_conn* second = corvane_conn_create("app", "", runtime.Port(), &journal);
  corvane_conn_status(second, &TellStatus);
  corvane_conn_connect(second);
  ASSERT_TRUE(journal.WaitForCount(2));
  corvane_conn_start(second);
  corvane_conn_connect(second);
  ASSERT_TRUE(journal.WaitForCount(5));
  EXPECT_EQ(journal.Told(), (Entries{"state CONNECT", "state READY", "state CLOSED",
                                     "state CONNECT", "state READY"}));
  EXPECT_EQ(second->Connection->Listeners.Count, 1);
  EXPECT_TRUE(runtime.WaitForClients(1));

  // Destroyed while its listen thread runs.
  corvane_conn_destroy(second);
  EXPECT_TRUE(runtime.WaitForClients(0));
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads; }));
  EXPECT_EQ(journal.Told().size(), 5u);
}

TEST_F(CorvaneConnConcurrency, ACProgramConnectsAndGetsItsContextBack) {
  const std::string command = std::string(CORVANE_CONN_PROGRAM) + " " +
                              std::to_string(runtime.Port()) + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(Runtime::Action(runtime.Received().at(0)), "request-external-authorization");
  EXPECT_NE(runtime.Received().at(0).find(R"("uuid": "c-program")"), std::string::npos);
  EXPECT_EQ(Runtime::Action(runtime.Received().at(1)), "request-authorization");
}

TEST_P(CorvaneConnStatusConcurrency, StatusesAreToldOnceEachInTheOrderTheyChange) {
  // How the runtime ends the connection, soon after the authorisation or
  // during it; each ending races the authorisation thread's outcome.
  struct Case {
    const char* Name;
    Authorization Mode;
    bool CloseOnceReady; // the runtime closes once READY was told
  } cases[] = {
      {"answers, then drops the socket", Authorization::ACCEPT_THEN_DROP, false},
      {"answers, then closes with the handshake", Authorization::ACCEPT_THEN_CLOSE, false},
      {"closes as the exchange starts", Authorization::CLOSE, false},
      {"closes with the handshake while idle after READY", Authorization::ACCEPT, true},
  };
  constexpr int connects = 20;
  for (const Case& c : cases) {
    runtime.SetAuthorization(c.Mode);
    for (int round = 0; round < connects; ++round) {
      SCOPED_TRACE(std::string(c.Name) + ", connect " + std::to_string(round));
      Journal journal;
      corvane_conn* conn = corvane_conn_create("app", "", runtime.Port(), &journal);
      corvane_conn_status(conn, &TellStatusSlowly);
      if (Listening())
        corvane_conn_start(conn);
      {
        ErrorCapture errors;
        corvane_conn_connect(conn);
        if (c.CloseOnceReady) {
          ASSERT_TRUE(Eventually([&] {
            Step(conn);
            return journal.Told().size() == 2;
          }));
          runtime.Close();
        }
        // Until the transport has ended and a status other than CONNECT
        // that tells of an end was told last.
        Eventually([&] {
          Step(conn);
          const Entries told = journal.Told();
          return WebSockets::IsEnded(conn->Connection->Transport.State()) &&
                 conn->Connection->Status() != Connection::CONNECT && told.size() >= 2 &&
                 (told.back() == "state CLOSED" || told.back() == "state ERROR");
        }, 2000ms);
        corvane_conn_stop(conn);
        corvane_conn_join(conn);
        // One more step tells whatever end is left to tell.
        corvane_conn_poll(conn);
      }
      const int32_t ending = conn->Connection->Status();
      corvane_conn_destroy(conn);

      const Entries told = journal.Told();
      ASSERT_GE(told.size(), 2u);
      EXPECT_EQ(told[0], "state CONNECT");
      EXPECT_TRUE(told[1] == "state READY" || told[1] == "state ERROR") << told[1];
      for (size_t at = 2; at < told.size(); ++at) {
        EXPECT_TRUE(told[at] == "state CLOSED" || told[at] == "state ERROR") << told[at];
        EXPECT_NE(told[at], told[at - 1]);
      }
      EXPECT_TRUE(ending == Connection::CLOSED || ending == Connection::ERROR) << ending;
      EXPECT_EQ(told.back(), std::string("state ") + Connection::StatusName(ending));
      if (HasFailure())
        return;
    }
  }
}

TEST_F(CorvaneConnConcurrency, AnIdleListenThreadAnswersPingsAndTellsAHandshakeCloseAtOnce) {
  corvane_conn_start(conn);
  corvane_conn_connect(conn);
  ASSERT_TRUE(journal.WaitForCount(2));
  ASSERT_EQ(conn->Connection->Status(), Connection::READY);
  // Well within the second that a listen thread asleep on the socket used
  // to take, with room for the sanitizers.
  constexpr auto promptly = 500ms;
  for (size_t ping = 1; ping <= 3; ++ping) {
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    runtime.Ping();
    ASSERT_TRUE(runtime.WaitForPongs(ping));
    EXPECT_LT(std::chrono::steady_clock::now() - start, promptly) << "ping " << ping;
  }
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  runtime.Close();
  ASSERT_TRUE(journal.WaitForCount(3));
  EXPECT_LT(std::chrono::steady_clock::now() - start, promptly);
  EXPECT_EQ(journal.Told().back(), "state CLOSED");
  corvane_conn_stop(conn);
  corvane_conn_join(conn);
}

INSTANTIATE_TEST_SUITE_P(Modes, CorvaneConnStatusConcurrency,
                         ::testing::Values(ReceiveMode::POLLING, ReceiveMode::LISTENING),
                         Corvane::Test::ReceiveModeName);
