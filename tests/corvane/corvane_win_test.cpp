#include "corvane/corvane_win.h"

#include "support/ready_runtime.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Acknowledgement;
using Corvane::Test::MakeReady;
using Corvane::Test::Runtime;
using Sorrel::Test::Journal;
using namespace std::chrono_literals;

namespace {

// A window handle "n" of application "u" on a connection handle that is
// READY on a stand-in runtime.
class CWindowConcurrency : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(MakeReady(*conn->Connection, runtime));
    win = corvane_win_create(conn, "u", "n");
  }
  // Stopping and joining come first so that no callback runs while handles are destroyed. They are
  // also called for tests that never started the thread, and win may be null when a test has
  // destroyed its window itself.
  void TearDown() override {
    corvane_conn_stop(conn);
    corvane_conn_join(conn);
    corvane_win_destroy(win);
    corvane_conn_destroy(conn);
  }

  // The acknowledgement text for one message: Ack(2) gives
  // {"action":"ack","correlationId":2,"payload":{"success":true}}.
  std::string Ack(int64_t id) {
    return R"({"action":"ack","correlationId":)" + std::to_string(id) +
           R"(,"payload":{"success":true}})";
  }

  Runtime runtime;
  corvane_conn* conn = corvane_conn_create("app", nullptr, 0, nullptr);
  corvane_win* win = nullptr;
};

// Runs a C program with the runtime's port, its standard output dropped;
// its exit status.
int RunWith(const char* program, const Runtime& runtime) {
  const std::string command = std::string(program) + " " + std::to_string(runtime.Port()) + " > /dev/null";
  // On POSIX the result is a wait status, in which 0 means a normal exit with status 0. The
  // callers compare it with 0 alone.
  return std::system(command.c_str());
}

// The actions of the texts the runtime received, in order.
std::vector<std::string> Actions(const Runtime& runtime) {
  std::vector<std::string> actions;
  for (const std::string& text : runtime.Received())
    actions.push_back(Runtime::Action(text));
  return actions;
}

// The event handle is created with a null context, so its callbacks find the journal here. It must
// be set before they are registered, and the journal must outlive the listen thread.
Journal* WindowTold = nullptr;

// Writes one line per call, such as "listener window 6 u n 0", ending with the flag.
int WindowListening(corvane_event*, const char* topic, int type, const char* uuid, const char* name,
             int flag) {
  WindowTold->Add(std::string("listener ") + topic + " " + std::to_string(type) + " " + uuid + " " +
            name + " " + std::to_string(flag));
  return 0;
}

// The payload is copied by its length rather than up to a terminator.
void WindowObserving(corvane_event*, const char* topic, int type, const char*, const char*,
              const char* payload, int length) {
  WindowTold->Add(std::string("observer ") + topic + " " + std::to_string(type) + " " +
            std::string(payload, static_cast<size_t>(length)));
}

} // namespace

TEST(CWindow, NullHandlesAnswerNullAndTheEventsHandleIsMadeOnce) {
  corvane_conn* conn = corvane_conn_create("app", nullptr, 0, nullptr);
  // No handle comes back here although the connection handle is a real one.
  EXPECT_EQ(corvane_win_create_app(conn, "u"), nullptr);
  EXPECT_EQ(corvane_win_create(nullptr, "u", "n"), nullptr);
  EXPECT_EQ(corvane_win_events(nullptr), nullptr);
  EXPECT_EQ(corvane_win_maximize(nullptr, nullptr), nullptr);
  EXPECT_EQ(corvane_win_minimize(nullptr, nullptr), nullptr);
  EXPECT_EQ(corvane_win_restore(nullptr, nullptr), nullptr);
  EXPECT_EQ(corvane_win_bringtofront(nullptr, nullptr), nullptr);
  corvane_win_destroy(nullptr);

  // A null uuid, unlike a null connection handle, does not stop the window handle from being made.
  corvane_win* win = corvane_win_create(conn, nullptr, "n");
  ASSERT_NE(win, nullptr);
  corvane_events* events = corvane_win_events(win);
  EXPECT_NE(events, nullptr);
  EXPECT_EQ(corvane_win_events(win), events);
  corvane_event* event = corvane_event_create(events, nullptr);
  corvane_win_destroy(win);
  // The event handle outlives its events handle harmlessly.
  EXPECT_EQ(corvane_event_type(event, "minimized"), -1);
  corvane_event_destroy(event);
  corvane_conn_destroy(conn);
}

TEST(CWindow, AnActionThatIsNotSentTellsIgnoredAndSequenceZero) {
  struct Told {
    int Calls = 0;
    int Flags = 0;
    // Starts at -1 so that a told sequence of 0 differs from one never told.
    int64_t Sequence = -1;
  } told;
  // The lambda captures nothing, so it converts to a plain function pointer, and its state comes
  // through the context.
  const corvane_task_fn record = [](corvane_task* task, int flags, int64_t, int64_t sequence,
                                    const char*, int) {
    auto& self = *static_cast<Told*>(corvane_task_context(task));
    ++self.Calls;
    self.Flags = flags;
    self.Sequence = sequence;
    return 0;
  };
  // This handle is never connected, so the action below has nowhere to go and the sync ends with
  // it ignored.
  corvane_conn* conn = corvane_conn_create("app", "127.0.0.1", 1, nullptr);
  corvane_task* lender = corvane_task_create_ack(record, &told);
  corvane_win* win = corvane_win_create(conn, "app", "main");
  corvane_task* task = corvane_win_maximize(win, lender);
  corvane_task_sync(task);
  EXPECT_EQ(told.Calls, 1);
  EXPECT_EQ(told.Flags, CORVANE_ACK_IGNORED);
  EXPECT_EQ(told.Sequence, 0);
  corvane_task_destroy(task);
  corvane_task_destroy(lender);
  corvane_win_destroy(win);
  corvane_conn_destroy(conn);
}

TEST_F(CWindowConcurrency, AnActionWithoutATaskRunsToItsEnvelope) {
  corvane_task* task = corvane_win_maximize(win, nullptr);
  // Creating the action has sent nothing; the sync below does.
  EXPECT_EQ(runtime.ReceivedCount(), 0u);
  corvane_task_sync(task);
  EXPECT_EQ(task->Task.Flags(), ACK_ACTION | ACK_SUCCESS);
  // The text is compared whole, so the order of its members matters too. The message id is 1
  // because this is the first text after the connection became READY.
  EXPECT_EQ(runtime.Received(),
            std::vector<std::string>{
                R"({"action":"maximize-window","messageId":1,"payload":{"name":"n","uuid":"u"}})"});
  corvane_task_destroy(task);
}

TEST_F(CWindowConcurrency, ActionsGivenATaskChainAndEachWaitsForTheAnswerBefore) {
  // The runtime now acknowledges nothing itself, so the chain advances only when the loop pushes
  // an answer.
  runtime.SetAcknowledgement(Acknowledgement::None());
  corvane_conn_start(conn);
  corvane_task* maximize = corvane_win_maximize(win, nullptr);
  // An action given a single action goes before it, so this chain is minimize, then maximize.
  corvane_task* minimize = corvane_win_minimize(win, maximize);
  // Given a task that is already a chain, the new action goes to its end: minimize, maximize,
  // bring to front, a count of 3.
  corvane_task* front = corvane_win_bringtofront(win, minimize);
  // The given handles stay, and the chain grew in place.
  EXPECT_TRUE(maximize->Task.Get()->IsAction());
  EXPECT_EQ(front->Task.Get(), minimize->Task.Get());
  ASSERT_TRUE(front->Task.Get()->IsTuple());
  // The cast is valid only because the assertion before it established that the task is a tuple.
  EXPECT_EQ(static_cast<TaskWaiterTuple*>(front->Task.Get())->Count(), 3);

  corvane_task_async(front);
  std::vector<std::string> order;
  // The id is also the number of texts expected so far. On pass 2, exactly two texts must have
  // arrived before the second answer is pushed; a chain that sent ahead would show more.
  for (int64_t id = 1; id <= 3; ++id) {
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(static_cast<size_t>(id))));
    order.push_back(Runtime::Action(runtime.Received().back()));
    EXPECT_EQ(runtime.ReceivedCount(), static_cast<size_t>(id));
    runtime.Push(Ack(id));
  }
  EXPECT_EQ(corvane_task_wait(front, 5000), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"minimize-window", "maximize-window",
                                             "bring-window-to-front"}));
  corvane_task_destroy(front);
  corvane_task_destroy(minimize);
  corvane_task_destroy(maximize);
}

TEST_F(CWindowConcurrency, ARegisteredWindowEventReachesTheEventHandle) {
  Journal journal;
  WindowTold = &journal;
  corvane_event* event = corvane_event_create(corvane_win_events(win), nullptr);
  // Listening starts before the registration so that its outcome is heard as the journal's first
  // entry.
  corvane_event_listen(event, WindowListening);
  corvane_event_add_observer(event, WindowObserving);
  corvane_event_register(event, WINDOW_MINIMIZED);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasAction("subscribe-to-desktop-event")));
  EXPECT_EQ(runtime.Received()[0],
            R"({"action":"subscribe-to-desktop-event","messageId":1,"payload":{"name":"n","topic":"window","type":"minimized","uuid":"u"}})");
  corvane_conn_start(conn);
  // The first entry is the listener's, for the registration. The event pushed next adds only the
  // observer's entry, making two.
  ASSERT_TRUE(journal.WaitForCount(1));
  runtime.Push(R"({"action":"process-desktop-event","payload":{"name":"n","topic":"window","type":"minimized","uuid":"u"}})");
  ASSERT_TRUE(journal.WaitForCount(2));
  EXPECT_EQ(journal.Told(),
            (Journal::Entries{"listener window 6 u n 0",
                              R"(observer window 6 {"name":"n","topic":"window","type":"minimized","uuid":"u"})"}));
  // The callbacks write to a journal local to this test, so the thread must have ended before the
  // test returns.
  corvane_conn_stop(conn);
  corvane_conn_join(conn);
  corvane_win_destroy(win);
  // Keeps TearDown from destroying the window a second time.
  win = nullptr;
  corvane_event_destroy(event);
}

TEST_F(CWindowConcurrency, TearingDownWithAnswersInFlightLeavesNothingBehind) {
  // The delay makes it likely that some answers are still on their way when the listen thread is
  // stopped.
  runtime.SetAcknowledgement(Acknowledgement::Success().After(20ms));
  corvane_conn_start(conn);
  corvane_event* event = corvane_event_create(corvane_win_events(win), nullptr);
  corvane_event_register(event, WINDOW_CLOSED);
  std::vector<corvane_task*> tasks;
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(corvane_win_restore(win, nullptr));
    corvane_task_async(tasks.back());
  }
  // Six texts: the one registration and the five restores.
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(6)));
  // In the documented order, after the listen thread: tasks, window, event
  // handles, connection; an unrun task outlives its window.
  corvane_task* late = corvane_win_minimize(win, nullptr);
  corvane_conn_stop(conn);
  corvane_conn_join(conn);
  for (corvane_task* task : tasks)
    corvane_task_destroy(task);
  corvane_win_destroy(win);
  win = nullptr;
  // The window is gone before this task first runs, so it is ignored instead of sent.
  corvane_task_sync(late);
  EXPECT_EQ(late->Task.Flags(), ACK_IGNORED);
  corvane_event_destroy(event);
  corvane_task_destroy(late);
}

TEST(CWindowEndConcurrency, AnActionSentByItsHandlesDestroyReachesTheRuntimeThoughTheConnectionGoesAtOnce) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  // Whether the text gets out before the connection closes is a matter of timing, so one passing
  // run would prove little.
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    // Clears the texts of the run before, so that each run can expect exactly one.
    runtime.Forget();
    corvane_conn* conn = corvane_conn_create("app", nullptr, 0, nullptr);
    ASSERT_TRUE(MakeReady(*conn->Connection, runtime));
    corvane_win* win = corvane_win_create(conn, "u", "n");
    // The task was never run. Destroying its only handle runs it, and that is what sends the
    // action.
    corvane_task_destroy(corvane_win_maximize(win, nullptr));
    corvane_win_destroy(win);
    corvane_conn_destroy(conn);
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
    EXPECT_EQ(Actions(runtime), std::vector<std::string>{"maximize-window"});
    // The next run starts only when this run's client has gone from the runtime.
    ASSERT_TRUE(runtime.WaitForClients(0));
  }
}

TEST(CProgramConcurrency, DrivesAWindowChainAndANotificationEndToEnd) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  EXPECT_EQ(RunWith(CORVANE_DESKTOP_PROGRAM, runtime), 0);
  const std::vector<std::string> actions = Actions(runtime);
  // The program gives restore to maximize, which puts maximize first, and then adds minimize at
  // the end. The notification's creation comes before the chain and its closing after it.
  EXPECT_EQ(actions, (std::vector<std::string>{
                         "request-external-authorization", "request-authorization",
                         "send-action-to-notifications-center", "maximize-window",
                         "restore-window", "minimize-window", "send-action-to-notifications-center"}));
  // Stops the test here if a text is missing, since index 6 is read next.
  ASSERT_EQ(actions.size(), 7u);
  // Creating and closing a notification send the same outer action, so the inner one has to be
  // looked for to tell that this is the close.
  EXPECT_NE(runtime.Received()[6].find(R"("action":"close-notification")"), std::string::npos);
}

TEST(CProgramConcurrency, TearsDownInEitherOrderWhileAnActionIsUnanswered) {
  Runtime runtime;
  ASSERT_TRUE(runtime.IsRunning());
  // Window actions stay unanswered, but the connection is still authorised, as the maximize-window
  // texts below show.
  runtime.SetAcknowledgement(Acknowledgement::None());
  EXPECT_EQ(RunWith(CORVANE_TEARDOWN_PROGRAM, runtime), 0);
  // One pair of authorisation texts and then two window actions: both were sent on the same
  // connection, with the first still unanswered.
  EXPECT_EQ(Actions(runtime), (std::vector<std::string>{"request-external-authorization",
                                                        "request-authorization", "maximize-window",
                                                        "maximize-window"}));
}
