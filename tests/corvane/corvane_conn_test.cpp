#include "corvane/corvane_conn.h"

#include "corvane/message.h"

#include "support/console_capture.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/runtime/runtime.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

using namespace Corvane::Desktop;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::Journal;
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

TEST_F(CorvaneConnConcurrency, AConnectionThatCannotBeOpenedStaysNoneAndIsToldNothingLater) {
  Journal told;
  corvane_conn* closed = corvane_conn_create("app", "127.0.0.1", Sorrel::Test::ClosedPort().Port(), &told);
  corvane_conn_status(closed, &TellStatus);
  {
    ErrorCapture errors;
    EXPECT_EQ(corvane_conn_connect(closed), 0);
  }
  // Receive steps on both kinds of thread at once, for a while.
  corvane_conn_start(closed);
  const auto end = std::chrono::steady_clock::now() + 200ms;
  while (std::chrono::steady_clock::now() < end)
    corvane_conn_poll(closed);
  corvane_conn_stop(closed);
  corvane_conn_join(closed);
  EXPECT_EQ(closed->Connection->Status(), Connection::NONE);
  EXPECT_TRUE(told.Told().empty());
  corvane_conn_destroy(closed);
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
