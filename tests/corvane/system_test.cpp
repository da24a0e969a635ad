#include "corvane/system.h"

#include "support/ready_runtime.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::Acknowledgement;
using Corvane::Test::ReadyRuntime;
using Corvane::Test::Runtime;
using Sorrel::System::String;
using Sorrel::Test::Text;
using namespace std::chrono_literals;

namespace {

class SystemConcurrency : public ReadyRuntime {
protected:
  // Built after the base's connection and destroyed before it, so the pointer stays valid
  // throughout.
  System system{&connection};
};

// The payload goes in as raw JSON, without quotes, so it must already be a complete value.
std::string AckText(int64_t id, const std::string& payload) {
  return R"({"action":"ack","correlationId":)" + std::to_string(id) + R"(,"payload":)" + payload +
         "}";
}

} // namespace

TEST_F(SystemConcurrency, EachQuerySendsAnEmptyPayloadAndGetsItsAnswerAsTheResult) {
  struct Case {
    Task (System::*Query)(const Task&);
    const char* Action;
    const char* Answer;
  } cases[] = {
      {&System::GetCommandLineArguments, "get-command-line-arguments",
       R"({"data":"--x","success":true})"},
      {&System::GetVersion, "get-version", R"({"data":"8.56.30.42","success":true})"},
      {&System::GetProcessSnapshot, "process-snapshot", R"({"data":[{"pid":7}],"success":true})"},
      {&System::GetAllWindows, "get-all-windows", R"({"data":[],"success":true})"},
      {&System::GetAllApplications, "get-all-applications",
       R"({"data":[{"uuid":"a"}],"success":true})"},
      {&System::GetConfig, "get-config", R"({"data":{"k":1},"success":true})"},
  };
  int64_t id = 0;
  for (const Case& c : cases) {
    ++id;
    // Answers are laid out for ids 1 to 6 before anything is sent; the second loop counts the same
    // way, which relies on a new connection numbering its messages from 1.
    runtime.SetAcknowledgement(id, Acknowledgement::Raw(AckText(id, c.Answer)));
  }
  id = 0;
  // Without a listen thread, Sync drives the connection itself.
  for (const Case& c : cases) {
    ++id;
    Task task = (system.*c.Query)(Task()).Sync();
    EXPECT_EQ(task.Flags(), ACK_ACTION | ACK_SUCCESS) << c.Action;
    EXPECT_EQ(Text(task.Result()), c.Answer);
    ASSERT_EQ(runtime.ReceivedCount(), static_cast<size_t>(id));
    EXPECT_EQ(runtime.Received().back(), std::string(R"({"action":")") + c.Action +
                                             R"(","messageId":)" + std::to_string(id) +
                                             R"(,"payload":{}})");
  }
}

TEST_F(SystemConcurrency, ALargeAnswerSentInFragmentsArrivesWhole) {
  std::string list;
  // Counting up from 100000000000 keeps the last uuid group at twelve digits for each i.
  for (int i = 0; i < 400; ++i)
    list += std::string(list.empty() ? "" : ",") + R"({"name":"application-)" + std::to_string(i) +
            R"(","uuid":"00000000-0000-0000-0000-)" + std::to_string(100000000000 + i) + R"("})";
  const std::string answer = R"({"data":[)" + list + R"(],"success":true})";
  // Above 20000 bytes, pieces of 4096 make at least five fragments.
  ASSERT_GT(answer.size(), 20000u);
  // The runtime stays silent, so the only answer is the one pushed below for id 1.
  runtime.SetAcknowledgement(Acknowledgement::None());
  connection.Start();
  Task task = system.GetAllApplications().Async();
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasAction("get-all-applications")));
  runtime.Push(AckText(1, answer), 4096);
  // Wait answers false once the task has completed and true if the time ran out first.
  ASSERT_FALSE(task.Wait(5000));
  EXPECT_EQ(task.Flags(), ACK_ACTION | ACK_SUCCESS);
  EXPECT_EQ(Text(task.Result()), answer);
}

TEST(System, AQueryThatCannotBeSentCompletesAtOnceWithAnEmptyResult) {
  // Never connected, so Sync has no answer to wait for and must come back by itself.
  Connection connection{String("app"), String(), 0};
  System system(&connection);
  const auto start = std::chrono::steady_clock::now();
  Task task = system.GetVersion().Sync();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(task.Flags(), ACK_IGNORED);
  EXPECT_EQ(Text(task.Result()), "");
}
