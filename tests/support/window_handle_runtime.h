#pragma once

// A test fixture for the C interface's families that live on a window: a
// window handle (`win`, window "w" of application "a") on a connection
// handle (`conn`) that is READY on a stand-in runtime (as MakeReady makes
// it) which answers no request by itself. The test reads the requests the
// handle sent, as the runtime received them (Sent, Actions), and answers as
// the runtime would (Ack, Feed): the runtime pushes the text, and receive
// steps on the calling thread (corvane_conn_poll) hand it to the families
// before Feed returns, so callbacks run there, in the test's order. Header
// only, as it is the adapter's. The runtime and the transport run threads:
// suites that use it are ...Concurrency.
//
//   TEST_F(CTaskConcurrency, ...) {
//     corvane_task* task = corvane_win_restore(win, nullptr);
//     corvane_task_async(task);
//     ASSERT_EQ(Actions(), std::vector<std::string>{"restore-window"});
//     ASSERT_TRUE(Ack(Sent()[0].Id, R"({"success":true})"));
//     ...
//   }
//
// TearDown destroys the window handle, unless the test did (and set `win`
// to null), then the connection handle.

#include "corvane/corvane_conn.h"
#include "corvane/corvane_win.h"

#include "support/ready_runtime.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Test {

class WindowHandleRuntime : public ::testing::Test {
protected:
  // A request as the runtime received it.
  struct Request {
    std::string Action;
    int64_t Id = 0; // 0 without a message id
    std::string Text;
  };

  void SetUp() override {
    runtime.SetAcknowledgement(Acknowledgement::None());
    // The handle hears its connection's traffic from its first connect on,
    // which MakeReady leaves out.
    conn->Connection->Listeners.Insert(conn);
    corvane_conn_listen(conn, &Traffic);
    ASSERT_TRUE(MakeReady(*conn->Connection, runtime));
    win = corvane_win_create(conn, "a", "w");
  }
  void TearDown() override {
    corvane_win_destroy(win);
    corvane_conn_destroy(conn);
  }

  // Every request the handle sent so far, once the runtime received them
  // all, in order.
  std::vector<Request> Sent() {
    EXPECT_TRUE(runtime.WaitFor(Runtime::HasCount(static_cast<size_t>(Sending.load()))));
    std::vector<Request> requests;
    for (const std::string& text : runtime.Received()) {
      Request request{Runtime::Action(text), 0, text};
      Runtime::MessageId(text, request.Id);
      requests.push_back(request);
    }
    return requests;
  }
  std::vector<std::string> Actions() {
    std::vector<std::string> actions;
    for (const Request& request : Sent())
      actions.push_back(request.Action);
    return actions;
  }

  // The runtime sends the text, and receive steps on this thread run until
  // the handle has handled it; false when it did not arrive in time.
  bool Feed(const std::string& text) {
    const int before = Receiving.load();
    runtime.Push(text);
    return Sorrel::Test::Eventually([&] {
      corvane_conn_poll(conn);
      return Receiving.load() > before;
    });
  }
  // Feeds the runtime's "ack" of the id with the payload text (JSON).
  bool Ack(int64_t id, const std::string& payload) {
    return Feed(R"({"action":"ack","correlationId":)" + std::to_string(id) + R"(,"payload":)" +
                payload + "}");
  }

  Runtime runtime;
  corvane_conn* conn = corvane_conn_create("app", nullptr, 0, this);
  corvane_win* win = nullptr;

private:
  // Counts the texts each way, and lets every received one through.
  static int Traffic(corvane_conn* conn, int direction, const char*, int) {
    auto* self = static_cast<WindowHandleRuntime*>(corvane_conn_context(conn));
    ++(direction == CORVANE_CONN_SENT ? self->Sending : self->Receiving);
    return 1;
  }

  std::atomic<int> Sending{0};
  std::atomic<int> Receiving{0};
};

} // namespace Corvane::Test
