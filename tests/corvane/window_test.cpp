/*
 * Checks what a window's actions send to the runtime and when. Each action method takes a task and
 * returns a new one; its JSON envelope goes out when that task is run or dropped, and the
 * runtime's answer ends up in the task's flags. The last test turns off the automatic answers and
 * gives them by hand, which exposes the order within a chain.
 */
#include "corvane/window.h"

#include "support/ready_runtime.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Acknowledgement;
using Corvane::Test::ReadyRuntime;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::Text;

namespace {

class WindowConcurrency : public ReadyRuntime {
protected:
  // Holds the address of the inherited connection, which as a base member is made before the
  // window and outlives it.
  Window window{&connection, String("u"), String("n")};
};

} // namespace

TEST_F(WindowConcurrency, EachActionWritesItsEnvelopeWithTheWindowsIdentity) {
  struct Case {
    Task (Window::*Request)(const Task&);
    const char* Action;
  } cases[] = {
      {&Window::Maximize, "maximize-window"},
      {&Window::Minimize, "minimize-window"},
      {&Window::Restore, "restore-window"},
      {&Window::BringToFront, "bring-window-to-front"},
      {&Window::GetNativeId, "get-window-native-id"},
  };
  // Counts the requests, and so doubles as expected message id and number of texts:
  // restore-window, the third case, must carry messageId 3 as the third text. A text written
  // earlier by the fixture would break this.
  int64_t id = 0;
  for (const Case& c : cases) {
    ++id;
    Task task = (window.*c.Request)(Task()).Sync();
    EXPECT_EQ(task.Flags(), ACK_ACTION | ACK_SUCCESS) << c.Action;
    const std::vector<std::string> texts = runtime.Received();
    ASSERT_EQ(texts.size(), static_cast<size_t>(id));
    EXPECT_EQ(texts.back(), std::string(R"({"action":")") + c.Action + R"(","messageId":)" +
                                std::to_string(id) + R"(,"payload":{"name":"n","uuid":"u"}})");
  }
}

TEST_F(WindowConcurrency, AnActionIsSentOnlyWhenItsTaskRunsOrGoes) {
  {
    // The task is never run: leaving this block destroys it, and that sends the action.
    Task restore = window.Restore();
    EXPECT_TRUE(restore.IsPending());
    EXPECT_EQ(runtime.ReceivedCount(), 0u);
  }
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasAction("restore-window")));
  EXPECT_EQ(Received("restore-window").size(), 1u);
}

TEST_F(WindowConcurrency, AChainSendsTheNewActionFirstAndTheNextAfterItsAnswer) {
  // Restore, then maximize given it, then minimize given that chain.
  runtime.SetAcknowledgement(Acknowledgement::None());
  connection.Start();
  Task restore = window.Restore();
  Task chain = window.Maximize(restore);
  Task longer = window.Minimize(chain);
  // Minimize extends the tuple that Maximize made instead of wrapping it in another, so both tasks
  // share one waiter with three entries.
  ASSERT_TRUE(longer.Get()->IsTuple());
  EXPECT_EQ(longer.Get(), chain.Get());
  EXPECT_EQ(static_cast<TaskWaiterTuple*>(longer.Get())->Count(), 3);
  longer.Async();
  std::vector<std::string> order;
  for (int64_t id = 1; id <= 3; ++id) {
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(static_cast<size_t>(id))));
    const std::string text = runtime.Received().back();
    order.push_back(Runtime::Action(text));
    // Only an answer lets the next one go.
    EXPECT_EQ(runtime.ReceivedCount(), static_cast<size_t>(id));
    // The correlation id must match the message id of the action just received, or the next action
    // stays unsent and the loop's wait fails.
    runtime.Push(R"({"action":"ack","correlationId":)" + std::to_string(id) +
                 R"(,"payload":{"success":true}})");
  }
  EXPECT_FALSE(longer.Wait(5000));
  // Maximize goes ahead of the restore it was given, while minimize, given a tuple, joins at its
  // end.
  EXPECT_EQ(order, (std::vector<std::string>{"maximize-window", "restore-window", "minimize-window"}));
  EXPECT_EQ(longer.Flags(), ACK_ACTION | ACK_SUCCESS);
}
