/*
 * Checks the C task handles: how they share a waiter, count references, wait, chain and end. A
 * completion function finds its TaskCalls through its handle's context and appends what it was
 * told, and the test then compares the vectors. The plain tests run a waiter by itself. The
 * fixture tests run a window action and then call Ack to play the runtime's answer, so a test
 * decides what happens between sending and completion. The order in which handles are destroyed is
 * much of what is tested.
 */
#include "corvane/corvane_task.h"

#include "support/waiting.h"
#include "support/window_handle_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using Sorrel::Test::Flag;
using namespace std::chrono_literals;

namespace {

// What the completion functions were told; each handle's context points at
// one.
struct TaskCalls {
  // The four vectors grow together, one entry per call, so the same index in each describes the
  // same call.
  std::vector<corvane_task*> Handles;
  std::vector<int> Flags;
  std::vector<int64_t> Sequences;
  std::vector<std::string> Payloads;
};

int Record(corvane_task* task, int flags, int64_t timestamp, int64_t sequence, const char* payload,
           int length) {
  // The context is dereferenced without a check, so Record may only be lent by a handle created
  // with a TaskCalls.
  TaskCalls& told = *static_cast<TaskCalls*>(corvane_task_context(task));
  EXPECT_GE(timestamp, 0);
  told.Handles.push_back(task);
  told.Flags.push_back(flags);
  told.Sequences.push_back(sequence);
  told.Payloads.push_back(std::string(payload, static_cast<size_t>(length)));
  return 0;
}

int RecordAndDestroy(corvane_task* task, int flags, int64_t timestamp, int64_t sequence,
                     const char* payload, int length) {
  Record(task, flags, timestamp, sequence, payload, length);
  // The destroy comes last because Record still reads the context through the handle. It runs
  // inside the handle's own function, so a destroy that waited here for that function to return
  // would never end.
  corvane_task_destroy(task);
  return 0;
}

// A window handle on a connection handle that is READY on a stand-in
// runtime, which answers nothing itself: the test acknowledges the actions.
class CTaskConcurrency : public Corvane::Test::WindowHandleRuntime {
protected:
  TaskCalls told;
};

} // namespace

TEST(CTasks, APlainWaiterRunByItselfCompletesAtOnceWithIgnored) {
  TaskCalls told;
  corvane_task* task = corvane_task_create_ack(&Record, &told);
  EXPECT_EQ(corvane_task_context(task), &told);
  EXPECT_EQ(corvane_task_bool(task), 1);
  EXPECT_EQ(corvane_task_sem(task), 0);
  EXPECT_EQ(corvane_task_ref(task), 1);
  // The second handle shares the first one's waiter, which is why the count goes from 1 to 2.
  corvane_task* second = corvane_task_create(task, nullptr);
  EXPECT_EQ(corvane_task_ref(task), 2);
  // A wait answers 1 while the waiter is incomplete and 0 once it is complete. The timeout of 0
  // keeps this from blocking, as nothing has run the waiter yet.
  EXPECT_EQ(corvane_task_wait(task, 0), 1);

  // Running through the second handle completes the shared waiter, yet the function is told the
  // first handle, the one it was created with.
  corvane_task_async(second);
  ASSERT_EQ(told.Flags, std::vector<int>{CORVANE_ACK_IGNORED});
  EXPECT_EQ(told.Handles[0], task);
  EXPECT_EQ(told.Sequences[0], 0);
  EXPECT_EQ(told.Payloads[0], "");
  EXPECT_EQ(corvane_task_wait(task, -1), 0);
  corvane_task_destroy(second);
  EXPECT_EQ(corvane_task_ref(task), 1);
  corvane_task_destroy(task);
}

TEST(CTasks, NullHandlesAreAnsweredWithZeroOrNull) {
  TaskCalls told;
  corvane_task* task = corvane_task_create_ack(nullptr, nullptr);
  EXPECT_EQ(corvane_task_create(nullptr, &told), nullptr);
  EXPECT_EQ(corvane_task_context(nullptr), nullptr);
  EXPECT_EQ(corvane_task_bool(nullptr), 0);
  EXPECT_EQ(corvane_task_sem(nullptr), 0);
  EXPECT_EQ(corvane_task_ref(nullptr), 0);
  EXPECT_EQ(corvane_task_wait(nullptr, -1), 0);
  EXPECT_EQ(corvane_task_then(nullptr, task), nullptr);
  EXPECT_EQ(corvane_task_then(task, nullptr), nullptr);
  // A refused chain must leave the valid handle's task as it was. A successful one turns the first
  // task into a tuple in place.
  EXPECT_FALSE(task->Task.Get()->IsTuple());
  corvane_task_async(nullptr);
  corvane_task_sync(nullptr);
  corvane_task_destroy(nullptr);
  corvane_task_destroy(task);
}

TEST_F(CTaskConcurrency, ALentFunctionHearsTheActionsAcknowledgementAndMayDestroyItsHandle) {
  // The action borrows this handle's function. The function destroys the handle during the
  // acknowledgement, so the test itself destroys only the action's handle.
  corvane_task* lender = corvane_task_create_ack(&RecordAndDestroy, &told);
  corvane_task* task = corvane_win_restore(win, lender);
  EXPECT_EQ(corvane_task_sem(task), 1);
  corvane_task_async(task);
  EXPECT_EQ(corvane_task_sem(task), 0);
  ASSERT_EQ(Actions(), std::vector<std::string>{"restore-window"});
  EXPECT_EQ(corvane_task_wait(task, 0), 1);

  const int64_t id = Sent()[0].Id;
  // The checks that follow rely on the function having run by the time Ack returns.
  ASSERT_TRUE(Ack(id, R"({"success":true})"));
  ASSERT_EQ(told.Flags, std::vector<int>{CORVANE_ACK_SUCCESS | CORVANE_ACK_ACTION});
  // The lender is already destroyed here, so its pointer may be compared but not used.
  EXPECT_EQ(told.Handles[0], lender);
  EXPECT_EQ(told.Sequences[0], id);
  EXPECT_EQ(told.Payloads[0], R"({"success":true})");
  EXPECT_EQ(corvane_task_wait(task, 0), 0);
  corvane_task_destroy(task);
}

TEST_F(CTaskConcurrency, ADestroyedHandleIsToldNothingWhateverWasDestroyedFirst) {
  // Lent to an action, and destroyed before the action's answer.
  corvane_task* lender = corvane_task_create_ack(&Record, &told);
  corvane_task* task = corvane_win_restore(win, lender);
  corvane_task_async(task);
  // The action is sent but unanswered at this point. It still completes, as the wait below shows,
  // but the destroyed handle's function is not called.
  corvane_task_destroy(lender);
  ASSERT_TRUE(Ack(Sent().at(0).Id, R"({"success":true})"));
  EXPECT_EQ(corvane_task_wait(task, 0), 0);
  corvane_task_destroy(task);

  // Its waiter shared with another handle, which runs it afterwards.
  corvane_task* own = corvane_task_create_ack(&Record, &told);
  corvane_task* other = corvane_task_create(own, nullptr);
  corvane_task_destroy(own);
  corvane_task_async(other);
  EXPECT_EQ(corvane_task_wait(other, 0), 0);
  // Both halves lend functions with the same context, so this one check covers both.
  EXPECT_TRUE(told.Flags.empty());
  corvane_task_destroy(other);
}

TEST_F(CTaskConcurrency, ADestroyWaitsForItsFunctionCalledOnAnotherThread) {
  struct Blocking {
    Flag Entered;
    Flag Release;
    std::atomic<bool> Returned{false};
  } blocking;
  const corvane_task_fn block = [](corvane_task* task, int, int64_t, int64_t, const char*, int) {
    auto& self = *static_cast<Blocking*>(corvane_task_context(task));
    self.Entered.Raise();
    self.Release.Wait(5s);
    // Set as the last step before returning, so a destroy that came back early would let the other
    // thread read false.
    self.Returned = true;
    return 0;
  };
  corvane_task* lender = corvane_task_create_ack(block, &blocking);
  corvane_task* task = corvane_win_restore(win, lender);
  corvane_task_async(task);
  const int64_t id = Sent().at(0).Id;
  bool acknowledged = false;
  // The function blocks inside Ack until it is released, so the acknowledgement needs a thread of
  // its own.
  std::thread receiving([&] { acknowledged = Ack(id, R"({"success":true})"); });
  // The destroy may start only once the function is running. If it came first, the function would
  // not be called and there would be nothing to wait for.
  ASSERT_TRUE(blocking.Entered.Wait(5s));
  auto destroying = std::async(std::launch::async, [&] {
    corvane_task_destroy(lender);
    return blocking.Returned.load();
  });
  // Still pending after 50 ms: the destroy is held up by the running function, which is released
  // only afterwards.
  EXPECT_EQ(destroying.wait_for(50ms), std::future_status::timeout);
  blocking.Release.Raise();
  ASSERT_EQ(destroying.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(destroying.get());
  // The join must come before the plain bool written by that thread is read.
  receiving.join();
  EXPECT_TRUE(acknowledged);
  corvane_task_destroy(task);
}

TEST_F(CTaskConcurrency, ThenChainsTheTasksAndAnswersAHandleOfTheSameConnectionHandle) {
  corvane_task* first = corvane_win_maximize(win, nullptr);
  corvane_task* second = corvane_win_minimize(win, nullptr);
  corvane_task* chain = corvane_task_then(first, second);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->Manager, static_cast<TaskManager*>(conn));
  EXPECT_EQ(corvane_task_context(chain), nullptr);
  // The chain is a new handle on the first handle's own waiter, which has become the tuple.
  EXPECT_EQ(chain->Task.Get(), first->Task.Get());
  EXPECT_TRUE(chain->Task.Get()->IsTuple());

  corvane_task_async(chain);
  ASSERT_EQ(Actions(), std::vector<std::string>{"maximize-window"});
  // Only the first action is out so far. Its acknowledgement sends the second, so Sent()[1] exists
  // only after this call.
  ASSERT_TRUE(Ack(Sent()[0].Id, R"({"success":true})"));
  ASSERT_EQ(Actions(), (std::vector<std::string>{"maximize-window", "minimize-window"}));
  ASSERT_TRUE(Ack(Sent()[1].Id, R"({"success":true})"));
  EXPECT_EQ(corvane_task_wait(chain, 0), 0);
  EXPECT_EQ(chain->Task.Flags() & CORVANE_ACK_SUCCESS, CORVANE_ACK_SUCCESS);
  // The connection handle deletes the three handles it holds.
}

TEST(CTaskConnection, DestroyingAConnectionHandleDeletesItsTaskHandlesAndANeverRunActionRunsThen) {
  corvane_conn* conn = corvane_conn_create("app", "", 1, nullptr);
  corvane_win* win = corvane_win_create(conn, "a", "w");
  TaskCalls told;
  corvane_task* lender = corvane_task_create_ack(&Record, &told);
  corvane_task* kept = corvane_win_restore(win, lender);
  corvane_task* gone = corvane_task_create(kept, nullptr);
  // The returned handle is dropped on purpose: the connection handle owns it and deletes it. It
  // brings the count to 3, with kept and gone.
  corvane_task_create(kept, nullptr);
  EXPECT_EQ(gone->Manager, kept->Manager);
  EXPECT_EQ(corvane_task_ref(kept), 3);
  corvane_task_destroy(gone);
  EXPECT_EQ(corvane_task_ref(kept), 2);
  // The action outlives its window, and runs when its last handle goes: on
  // no window, it is not sent.
  corvane_win_destroy(win);
  EXPECT_TRUE(told.Flags.empty());
  // This deletes the two handles left. The last one to go runs the action, which tells the
  // lender's function, so the lender must still exist here.
  corvane_conn_destroy(conn);
  EXPECT_EQ(told.Flags, std::vector<int>{CORVANE_ACK_IGNORED});
  // The lender was created without a connection handle, so it has to be destroyed separately.
  corvane_task_destroy(lender);
}
