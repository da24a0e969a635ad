#include "corvane/task.h"

#include "corvane/events.h"

#include "support/recording_provider.h"
#include "support/runtime/runtime.h"
#include "support/temporary_folder.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Acknowledgement;
using Corvane::Test::RecordingProvider;
using Corvane::Test::Runtime;
using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::Test::Flag;
using Sorrel::Test::TemporaryFolder;
using Sorrel::Test::Text;
using namespace std::chrono_literals;

namespace {

// Counts what it is told, and keeps the last flags and payload.
struct Acknowledged : AckHandler {
  int Calls = 0;
  int32_t Flags = 0;
  // This member hides the type of the same name within the struct, so OnAck spells its parameter's
  // type in full.
  int64_t Sequence = 0;
  std::string Payload;
  void OnAck(Ack& ack, const Sorrel::System::Sequence& payload) override {
    ++Calls;
    Flags = ack.Flags;
    Sequence = ack.SequenceId;
    Payload = Text(payload);
  }
};

// A provider on a connection that never connects: requests are recorded,
// acknowledgements are fed by the test.
class Tasks : public ::testing::Test {
protected:
  // Makes the action but does not send it; the test runs it or lets its last handle go.
  Task Action(const char* name, const Task& given = Task()) {
    Task task;
    provider.Request(task, String(name), given);
    return task;
  }

  Connection connection{String("app"), String(), 0};
  // Declared after the connection, so it is destroyed while its connection still exists.
  RecordingProvider provider{&connection};
};

using TaskConcurrency = Tasks;

// A provider that sends through its connection as it stands, with one
// event in its table.
struct Plain final : EventsProvider {
  // Attach and Detach are called from the final struct, where virtual calls reach the overrides
  // below.
  explicit Plain(Corvane::Desktop::Connection* connection) : EventsProvider(connection) {
    Attach();
  }
  ~Plain() override { Detach(); }
  // The table holds "shown" at index 0; another name gives -1 and another index gives null or
  // subscribes nothing.
  int32_t EventCount() override { return 1; }
  int32_t EventIndex(const String& name) override { return name.Is("shown") ? 0 : -1; }
  const char* EventName(int32_t index) override { return index == 0 ? "shown" : nullptr; }
  void Register(EventConsumer* consumer, int32_t index) override {
    Payload payload;
    if (index == 0)
      Subscribe(Shown(), payload, consumer);
  }
  void Unregister(EventConsumer*, int32_t) override {}
  static Event Shown() { return Event(String("window"), String("shown"), String("a"), String("w")); }
};

// A provider on a READY connection to a stand-in runtime, which answers as
// each test sets it.
class Answered : public ::testing::Test {
protected:
  // Connects the transport directly and sets READY by hand, so the tests start without the
  // connection's own opening exchange. The wait makes sure the runtime counts its client before a
  // test pushes or closes.
  void SetUp() override {
    ASSERT_TRUE(runtime.IsRunning());
    ASSERT_TRUE(connection.Transport.Connect("127.0.0.1", runtime.Port(), 0));
    connection.SetStatus(Connection::READY);
    ASSERT_TRUE(runtime.WaitForClients(1));
  }
  // The filter leaves the connection's filters only once no step runs.
  void TearDown() override {
    // Tests that stop and join by themselves come here too, so both calls must bear being
    // repeated.
    connection.Stop();
    connection.Join();
  }

public:
  // Public because an observer defined inside a test calls it through a pointer to the fixture.
  Task Action(const char* name) {
    Task task;
    provider.Request(task, String(name), Task());
    return task;
  }

protected:
  Runtime runtime;
  Connection connection{String("app"), String(), 0};
  // The provider goes first, then the connection, then the runtime, so each is destroyed before
  // what it uses.
  Plain provider{&connection};
};

using TaskRuntimeConcurrency = Answered;

} // namespace

TEST_F(Tasks, AnActionIsSentWhenRunAndCompletedByItsAcknowledgement) {
  struct Case {
    const char* Payload;
    int32_t Flags;
  } cases[] = {
      {R"({"data":7,"success":true})", ACK_ACTION | ACK_SUCCESS},
      {R"({"reason":"no","success":false})", ACK_ACTION | ACK_FAILURE},
  };
  for (const Case& c : cases) {
    // A new handler for each case, so that one call means one completion of this very task.
    Acknowledged told;
    const size_t before = provider.Sent().size();
    Task task = Action("restore-window", Task(&told));
    EXPECT_EQ(provider.Sent().size(), before);
    // A task is pending from its making on, not only from its sending.
    EXPECT_EQ(task.Get()->Pending.load(), 1);
    task.Async();
    ASSERT_EQ(provider.Sent().size(), before + 1);
    const RecordingProvider::Sending sent = provider.Sent().back();
    EXPECT_EQ(sent.Action, "restore-window");
    EXPECT_EQ(sent.Payload, "{}");
    EXPECT_TRUE(task.IsPending());
    // With a limit of 0 Wait only asks: true while the task is pending, false once it has
    // completed.
    EXPECT_TRUE(task.Wait(0));
    EXPECT_EQ(Text(task.Result()), "");

    // Ack answers 0 when the id belonged to a waiting action and 1 when nobody took it.
    EXPECT_EQ(provider.Ack(sent.Id, c.Payload), 0);
    EXPECT_EQ(task.Flags(), c.Flags) << c.Payload;
    EXPECT_EQ(Text(task.Result()), c.Payload);
    EXPECT_FALSE(task.Wait(0));
    EXPECT_EQ(told.Calls, 1);
    EXPECT_EQ(told.Flags, c.Flags);
    EXPECT_EQ(told.Sequence, sent.Id);
    EXPECT_EQ(told.Payload, c.Payload);
    // A second answer for the id finds nothing.
    EXPECT_EQ(provider.Ack(sent.Id, c.Payload), 1);
    EXPECT_EQ(told.Calls, 1);
  }
}

TEST_F(Tasks, ReleasingTheLastHandleOfAnUnstartedActionSendsIt) {
  Acknowledged told;
  testing::internal::CaptureStdout();
  // The returned task is a temporary that dies at the end of this statement, and that alone sends
  // the action.
  Action("minimize-window", Task(&told));
  ASSERT_EQ(provider.Actions(), std::vector<std::string>{"minimize-window"});
  // The first and last find agree when the word occurs once or not at all, so a second deleted
  // waiter would show.
  const std::string before = testing::internal::GetCapturedStdout();
  // The plain waiter that lent its handler is gone; the action is kept by
  // the provider until its acknowledgement.
  EXPECT_EQ(before.find("deleting"), before.rfind("deleting")) << before;
  testing::internal::CaptureStdout();
  // The acknowledgement ends the provider's hold on the action, so its waiter is deleted during
  // this call.
  provider.Ack(provider.Sent()[0].Id, R"({"success":true})");
  const std::string after = testing::internal::GetCapturedStdout();
  EXPECT_NE(after.find("TaskWaiter::TaskWaiter - deleting: "), std::string::npos) << after;
  EXPECT_EQ(told.Calls, 1);
  EXPECT_EQ(told.Flags, ACK_ACTION | ACK_SUCCESS);
}

TEST_F(Tasks, AChainSendsEachEntryAfterTheOneBeforeAndCompletesOnce) {
  Acknowledged told;
  Task a = Action("a");
  // Then turns the waiter of a itself into a tuple and returns a handle to it, so a and chain are
  // the same task, and running either runs all three.
  Task chain = a.Then(Action("b")).Then(Action("c"));
  EXPECT_EQ(chain.Get(), a.Get());
  EXPECT_TRUE(a.Get()->IsTuple());
  EXPECT_EQ(static_cast<TaskWaiterTuple*>(a.Get())->Count(), 3);
  // The tuple reports to a handler lent through a plain task of its own.
  a.Get()->Borrow(&told);
  // Sends only "a"; each later entry is sent from within the Ack of the one before.
  a.Async();
  for (const char* expected : {"a", "b", "c"}) {
    ASSERT_FALSE(provider.Sent().empty());
    const RecordingProvider::Sending sent = provider.Sent().back();
    EXPECT_EQ(sent.Action, expected);
    // Checked before each answer, the last included: the handler hears of the tuple as a whole and
    // not of its entries.
    EXPECT_EQ(told.Calls, 0);
    EXPECT_TRUE(a.IsPending());
    provider.Ack(sent.Id, R"({"success":true})");
  }
  EXPECT_EQ(provider.Actions(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(told.Calls, 1);
  EXPECT_EQ(a.Flags(), ACK_ACTION | ACK_SUCCESS);
  const auto& sent = provider.Sent();
  // The tuple's result is one JSON object in the order of sending, keyed by message id, here with
  // 20 for each entry that succeeded.
  EXPECT_EQ(Text(a.Result()), "{\"" + std::to_string(sent[0].Id) + "\":20,\"" +
                                  std::to_string(sent[1].Id) + "\":20,\"" +
                                  std::to_string(sent[2].Id) + "\":20}");
}

// A failed entry outweighs a successful one, a successful one outweighs an ignored one, and the
// tuple is ignored when both entries were.
TEST_F(Tasks, ATupleReadsFailureSuccessOrIgnoredFromItsEntries) {
  struct Case {
    const char* First;
    const char* Second;
    int32_t Flags;
  } cases[] = {
      {R"({"success":true})", R"({"success":false})", ACK_ACTION | ACK_FAILURE},
      {R"({"success":true})", nullptr, ACK_ACTION | ACK_SUCCESS},
      {nullptr, nullptr, ACK_IGNORED},
  };
  for (const Case& c : cases) {
    // An entry is refused (sent nothing) where no answer is given.
    Task tuple = Action("one").Then(Action("two"));
    provider.Refuse = !c.First;
    tuple.Async();
    // Set between the two sends: Async sent entry one under the first value, and entry two is sent
    // inside the Ack below under this one. In the second row "one" is sent and acknowledged, then
    // "two" is refused, and the tuple ends with success. When both are refused, the tuple has
    // already finished within Async.
    provider.Refuse = !c.Second;
    if (c.First)
      provider.Ack(provider.Sent().back().Id, c.First);
    if (c.Second)
      provider.Ack(provider.Sent().back().Id, c.Second);
    provider.Refuse = false;
    EXPECT_FALSE(tuple.IsPending());
    EXPECT_EQ(tuple.Flags(), c.Flags);
  }
}

TEST_F(Tasks, ThenAndRequestBuildTheirTuples) {
  Task empty;
  Task single = Action("x");
  TaskWaiter* const waiter = single.Get();
  // Chaining an empty task adds nothing, so single keeps its plain waiter and does not become a
  // tuple of one.
  single.Then(empty);
  EXPECT_EQ(single.Get(), waiter);

  // An empty task in front has no waiter to keep, so it becomes a new tuple with single as its one
  // entry.
  Task made = empty.Then(single);
  EXPECT_TRUE(made.Get()->IsTuple());
  EXPECT_EQ(static_cast<TaskWaiterTuple*>(made.Get())->Count(), 1);
  EXPECT_EQ(made.Get(), empty.Get());

  // The new action goes before a given action, after a given tuple's
  // entries, and takes a given plain task's handler.
  Task given = Action("given");
  Task before = Action("new", given);
  ASSERT_TRUE(before.Get()->IsTuple());
  auto* tuple = static_cast<TaskWaiterTuple*>(before.Get());
  EXPECT_EQ(tuple->Count(), 2);
  // The given action is at index 1, so the new one will be sent before it.
  EXPECT_EQ(tuple->Tasks[1].Get(), given.Get());

  // A given tuple is extended in place: the handle returned shares its waiter, and the count seen
  // through the old pointer grows to 3.
  Task appended = Action("newer", before);
  EXPECT_EQ(appended.Get(), before.Get());
  EXPECT_EQ(tuple->Count(), 3);

  Acknowledged told;
  Task plain(&told);
  // A plain task only lends its handler here; it does not become an entry of a tuple.
  Task lent = Action("lent", plain);
  EXPECT_TRUE(lent.Get()->IsAction());
  EXPECT_TRUE(lent.Get()->HasHandler());
  lent.Async();
  provider.Ack(provider.Sent().back().Id, R"({"success":true})");
  EXPECT_EQ(told.Calls, 1);
  // Completing the borrower leaves the lender untouched, since plain itself was never run.
  EXPECT_TRUE(plain.IsPending());

  // A task chained with itself runs twice rather than holding itself.
  Task twice = Action("twice");
  twice.Then(twice);
  EXPECT_EQ(static_cast<TaskWaiterTuple*>(twice.Get())->Count(), 2);
}

TEST_F(Tasks, WhatSendsNothingCompletesAtOnceWithIgnored) {
  Acknowledged told;
  // A plain task, an action whose send is refused, and an action whose
  // provider has gone.
  Task plain(&told);
  plain.Async();
  EXPECT_EQ(plain.Flags(), ACK_IGNORED);
  EXPECT_EQ(told.Calls, 1);
  // No message was sent, so there is no id to report and the sequence stays 0.
  EXPECT_EQ(told.Sequence, 0);

  provider.Refuse = true;
  Task refused = Action("refused");
  refused.Sync();
  EXPECT_EQ(refused.Flags(), ACK_IGNORED);
  // Even a wait without limit returns at once on a task that has already completed.
  EXPECT_FALSE(refused.Wait(-1));
  provider.Refuse = false;

  Task orphan;
  {
    // This provider ends with the block while orphan lives on. The action was never sent, so it
    // ends as ignored, unlike one that was waiting for its answer.
    RecordingProvider gone(&connection);
    gone.Request(orphan, String("orphan"), Task());
  }
  orphan.Async();
  EXPECT_EQ(orphan.Flags(), ACK_IGNORED);
}

TEST_F(Tasks, ADestroyedProviderFailsWhatWaitsForAnAcknowledgement) {
  Acknowledged told;
  Task task;
  // Made by the fixture's provider, so it can still be sent after the other provider has gone.
  Task next = Action("next");
  {
    RecordingProvider gone(&connection);
    gone.Request(task, String("sent"), Task(&told));
    // Sends "sent" only; the chain then waits for an answer that never comes.
    task.Then(next).Async();
    ASSERT_EQ(gone.Actions(), std::vector<std::string>{"sent"});
  }
  // The handler was told while the provider was being destroyed, with an empty payload because no
  // answer arrived.
  EXPECT_EQ(told.Calls, 1);
  EXPECT_EQ(told.Flags, ACK_ACTION | ACK_FAILURE);
  EXPECT_EQ(told.Payload, "");
  // The tuple moved on to its next entry.
  EXPECT_EQ(provider.Actions(), std::vector<std::string>{"next"});
  provider.Ack(provider.Sent().back().Id, R"({"success":true})");
  // The success of "next" does not cover the earlier failure.
  EXPECT_EQ(task.Flags(), ACK_ACTION | ACK_FAILURE);
}

TEST_F(Tasks, AHandlerMayReleaseTheLastHandleOfItsOwnTask) {
  struct Releasing : AckHandler {
    // Filled in after the task is made, because the task needs the handler's address first.
    Task* Own = nullptr;
    int Calls = 0;
    int32_t Flags = 0;
    // The assignment drops the test's handle while the waiter is still calling this function, so
    // the waiter must stay alive until the call returns. The flags are copied before that.
    void OnAck(Ack& ack, const Sequence&) override {
      ++Calls;
      Flags = ack.Flags;
      *Own = Task();
    }
  };
  Releasing plain;
  Task own(&plain);
  plain.Own = &own;
  // The handle is emptied while its own Async is still running.
  own.Async();
  EXPECT_EQ(plain.Calls, 1);
  EXPECT_EQ(plain.Flags, ACK_IGNORED);
  EXPECT_FALSE(own.IsValid());

  // An action's handler, told by the filter.
  Releasing action;
  Task sent = Action("sent", Task(&action));
  action.Own = &sent;
  sent.Async();
  provider.Ack(provider.Sent().back().Id, R"({"success":true})");
  EXPECT_EQ(action.Calls, 1);
  EXPECT_EQ(action.Flags, ACK_ACTION | ACK_SUCCESS);
  EXPECT_FALSE(sent.IsValid());
}

TEST_F(Tasks, AHandlerThatGoesFirstIsToldNothingByTheWaitersThatHeldIt) {
  // Held by pointers so that the test can end the handler first and the provider later, at points
  // of its choosing.
  auto told = std::make_unique<Acknowledged>();
  auto window = std::make_unique<RecordingProvider>(&connection);
  Task plain(told.get());
  Task first;
  Task second;
  // Both actions borrow from plain, so together with plain itself three waiters refer to the one
  // handler.
  window->Request(first, String("first"), plain);
  window->Request(second, String("second"), plain);
  first.Async();
  second.Async();
  // From here on a call to the handler would reach freed memory, so each waiter must have let go
  // of it.
  told.reset();
  // Answered, run by itself, and failed as the provider goes: nobody told.
  window->Ack(window->Sent()[0].Id, R"({"success":true})");
  plain.Async();
  // Fails second, which was sent but not answered, in the same way as any action whose provider
  // goes.
  window.reset();
  EXPECT_EQ(first.Flags(), ACK_ACTION | ACK_SUCCESS);
  EXPECT_EQ(plain.Flags(), ACK_IGNORED);
  EXPECT_EQ(second.Flags(), ACK_ACTION | ACK_FAILURE);
}

TEST(TaskWaiter, WhatTheErrorStreamHoldsReachesItsFileWithEveryLineOfAWaiter) {
  TemporaryFolder folder;
  // Empties the stream first, so that earlier output goes to the old descriptor and not into the
  // file.
  std::fflush(stderr);
  // Keeps a copy of the error descriptor, which is put back at the end for the tests that follow.
  const int saved = dup(2);
  const int file = open((folder / "errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(saved, 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(dup2(file, 2), 0);
  close(file);
  // Static because the stream goes on using it after setvbuf returns. With full buffering a short
  // text stays in memory until something flushes it.
  static char buffer[4096];
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);

  std::fputs("before creating\n", stderr);
  AckHandler handler;
  Task task(&handler);
  // The test itself does not flush before this read, so text found in the file was pushed there by
  // the making of the waiter. The waiter's own lines are not in it.
  const std::string created = folder.Read("errors");
  std::fputs("before deleting\n", stderr);
  task = Task();
  const std::string deleted = folder.Read("errors");

  // Flushed while descriptor 2 is still the file, then taken off the buffer, and only then pointed
  // back.
  std::fflush(stderr);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  dup2(saved, 2);
  close(saved);
  EXPECT_EQ(created, "before creating\n");
  EXPECT_EQ(deleted, "before creating\nbefore deleting\n");
}

TEST(Task, NotConnectedSyncReturnsIgnoredAndWakesAWaiter) {
  Connection connection{String("app"), String(), 0};
  // Unlike the recording provider, this one really tries its connection, so the refusal comes from
  // the send itself.
  Plain provider(&connection);

  Task task;
  provider.Request(task, String("restore-window"), Task());
  const auto start = std::chrono::steady_clock::now();
  task.Sync();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(task.Flags(), ACK_IGNORED);

  Task waited;
  provider.Request(waited, String("restore-window"), Task());
  Flag woken;
  std::thread waiter([&] {
    // Raises only when Wait reports completion, not when it runs out of time. It does not matter
    // whether the thread waits before or after the task is run.
    if (!waited.Get()->Wait(5000))
      woken.Raise();
  });
  waited.Async();
  EXPECT_TRUE(woken.Wait(5s));
  waiter.join();
}

TEST_F(TaskConcurrency, ACompletionRacingAnEndlessWaitNeverHangs) {
  // Each round lets the acknowledgement fall at another moment around the start of the wait; a
  // wake-up lost between the check and the sleep would leave the thread waiting for good.
  for (int round = 0; round < 1000; ++round) {
    Task task = Action("race");
    task.Async();
    const int32_t id = provider.Sent().back().Id;
    Flag returned;
    std::thread waiter([&] {
      task.Get()->Wait(-1);
      returned.Raise();
    });
    provider.Ack(id, R"({"success":true})");
    // The flag puts a limit on a wait that has none of its own.
    ASSERT_TRUE(returned.Wait(5s)) << round;
    waiter.join();
  }
}

TEST_F(TaskRuntimeConcurrency, SyncWaitsForADelayedAcknowledgementWithOrWithoutAListenThread) {
  // The delay makes sure that Sync returns because of the answer and not just after the send.
  runtime.SetAcknowledgement(Acknowledgement::Success().After(50ms));
  for (const bool listening : {true, false}) {
    // In the first round the listen thread reads the answer; in the second it has been joined, and
    // Sync has to read from the connection itself.
    if (listening)
      connection.Start();
    Task task = Action("restore-window").Sync();
    EXPECT_EQ(task.Flags(), ACK_ACTION | ACK_SUCCESS) << listening;
    EXPECT_EQ(Text(task.Result()), R"({"success":true})");
    // Stopping ends the listen thread but not the connection, which the second round still sends
    // through.
    connection.Stop();
    connection.Join();
  }
}

TEST_F(TaskRuntimeConcurrency, SyncFailsWhenTheConnectionEndsBeforeTheAnswer) {
  runtime.SetAcknowledgement(Acknowledgement::None());
  connection.Start();
  // Closes only after the request has arrived. Closing earlier could stop the send, and the task
  // would end as ignored instead of failed.
  std::thread closer([&] {
    if (runtime.WaitFor(Runtime::HasAction("restore-window")))
      runtime.Close();
  });
  Task task = Action("restore-window").Sync();
  closer.join();
  EXPECT_EQ(task.Flags(), ACK_ACTION | ACK_FAILURE);
  EXPECT_EQ(connection.Status(), Connection::CLOSED);
  // Nothing can be sent any more: a new task completes at once.
  EXPECT_EQ(Action("restore-window").Sync().Flags(), ACK_IGNORED);
}

TEST_F(TaskRuntimeConcurrency, SyncInsideAnObserverRunsTheTaskWithoutWaiting) {
  struct Syncing : EventConsumer, EventObserver {
    Answered* Test = nullptr;
    Task Made;
    Flag Returned;
    // Runs on the listen thread, the one that must also read the answer. Waiting here would block
    // that answer, so Sync sends and returns with the task still pending.
    void OnEvent(const Event&, const Sequence&) override {
      Made = Test->Action("bring-window-to-front").Sync();
      Returned.Raise();
    }
  } syncing;
  syncing.Test = this;
  syncing.AddObserver(&syncing);
  // Subscribed before the listen thread starts, so the event pushed below finds its observer. Its
  // topic, type, uuid and name match those of Shown.
  provider.Register(&syncing, 0);
  connection.Start();
  runtime.Push(R"({"action":"process-desktop-event","payload":{"name":"w","topic":"window","type":"shown","uuid":"a"}})");
  ASSERT_TRUE(syncing.Returned.Wait(5s));
  // Its answer comes later, to the same listen thread.
  ASSERT_TRUE(Sorrel::Test::Eventually([&] { return !syncing.Made.IsPending(); }));
  EXPECT_EQ(syncing.Made.Flags(), ACK_ACTION | ACK_SUCCESS);
  // The observer is a local of this test and gone before TearDown runs, so the listen thread has
  // to end here.
  connection.Stop();
  connection.Join();
}

TEST_F(TaskRuntimeConcurrency, ThousandActionsSentWhileTheListenThreadAnswersAllComplete) {
  connection.Start();
  std::vector<Task> tasks;
  // Only this thread touches the vector until it is joined; the listen thread completes the tasks
  // meanwhile.
  std::thread sender([&] {
    for (int i = 0; i < 1000; ++i)
      tasks.push_back(Action("restore-window").Async());
  });
  sender.join();
  ASSERT_TRUE(Sorrel::Test::Eventually([&] {
    for (Task& task : tasks)
      if (task.IsPending())
        return false;
    return true;
  }));
  for (Task& task : tasks)
    ASSERT_EQ(task.Flags(), ACK_ACTION | ACK_SUCCESS);
}
