// The rules of the C interface that hold for every family (corvane/corvane.h).

#include "corvane/corvane.h"
#include "corvane/corvane_conn.h"

#include "support/console_capture.h"
#include "support/ready_runtime.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::MakeReady;
using Corvane::Test::Runtime;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::LogMessages;

namespace {

int Quiet(void*, const char*, const char*, const char*, int) { return 0; }

// A bus handle and a notification handle on a READY connection handle to a
// stand-in runtime, whose first text is the notification's creation.
class CInterfaceConcurrency : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(MakeReady(*conn->Connection, runtime));
    note = corvane_notify_create(conn, "https://host/n.html", "m", -1);
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(1)));
  }
  void TearDown() override {
    corvane_notify_destroy(note);
    corvane_bus_destroy(bus);
    corvane_conn_destroy(conn);
  }

  // Runs the task to its end and checks how it ended.
  static void Run(corvane_task* task, bool sent) {
    corvane_task_sync(task);
    EXPECT_EQ(task->Task.Flags(), sent ? CORVANE_ACK_ACTION | CORVANE_ACK_SUCCESS : CORVANE_ACK_IGNORED);
    corvane_task_destroy(task);
  }

  // A window of the texts: a registration and an action.
  void Window(const char* uuid, const char* name, bool sent) {
    corvane_win* win = corvane_win_create(conn, uuid, name);
    corvane_event* event = corvane_event_create(corvane_win_events(win), nullptr);
    corvane_event_register(event, WINDOW_SHOWN);
    Run(corvane_win_maximize(win, nullptr), sent);
    corvane_win_destroy(win);
    corvane_event_destroy(event);
  }

  Runtime runtime;
  corvane_conn* conn = corvane_conn_create("app", "", 0, nullptr);
  corvane_bus* bus = corvane_bus_create(conn, nullptr);
  corvane_notify* note = nullptr;
};

} // namespace

TEST_F(CInterfaceConcurrency, EveryTextArgumentMustBeWellFormedUtf8) {
  // Each text argument with the others valid: the calls that carry it,
  // told whether the text is valid (and so sent); how many texts they send
  // then.
  struct Argument {
    const char* Name;
    std::function<size_t(const char* text, bool sent)> Calls;
  };
  const auto length = [](const char* text) { return static_cast<int>(std::strlen(text)); };
  const Argument arguments[] = {
      {"connection name",
       [&](const char* text, bool) {
         corvane_conn* named = corvane_conn_create(text, "", runtime.Port(), nullptr);
         corvane_conn_connect(named);
         Eventually([&] {
           corvane_conn_poll(named);
           return named->Connection->Status() != Connection::CONNECT;
         });
         corvane_conn_destroy(named);
         return size_t{2};
       }},
      {"bus subscribe uuid", [&](const char* text, bool) { corvane_bus_subscribe(bus, text, "t", &Quiet); return size_t{1}; }},
      {"bus subscribe topic", [&](const char* text, bool) { corvane_bus_subscribe(bus, "u", text, &Quiet); return size_t{1}; }},
      {"bus unsubscribe uuid",
       [&](const char* text, bool) {
         corvane_bus_subscribe(bus, text, "gone", &Quiet);
         corvane_bus_unsubscribe(bus, text, "gone");
         return size_t{2};
       }},
      {"bus unsubscribe topic",
       [&](const char* text, bool) {
         corvane_bus_subscribe(bus, "gone", text, &Quiet);
         corvane_bus_unsubscribe(bus, "gone", text);
         return size_t{2};
       }},
      {"bus publish topic", [&](const char* text, bool sent) { EXPECT_EQ(corvane_bus_publish(bus, text, "m", 1) != 0, sent); return size_t{1}; }},
      {"bus publish message", [&](const char* text, bool sent) { EXPECT_EQ(corvane_bus_publish(bus, "t", text, length(text)) != 0, sent); return size_t{1}; }},
      {"bus send uuid", [&](const char* text, bool sent) { EXPECT_EQ(corvane_bus_send(bus, text, "t", "m", 1) != 0, sent); return size_t{1}; }},
      {"bus send topic", [&](const char* text, bool sent) { EXPECT_EQ(corvane_bus_send(bus, "u", text, "m", 1) != 0, sent); return size_t{1}; }},
      {"bus send message", [&](const char* text, bool sent) { EXPECT_EQ(corvane_bus_send(bus, "u", "t", text, length(text)) != 0, sent); return size_t{1}; }},
      {"window uuid", [&](const char* text, bool sent) { Window(text, "n", sent); return size_t{2}; }},
      {"window name", [&](const char* text, bool sent) { Window("u", text, sent); return size_t{2}; }},
      {"notification url", [&](const char* text, bool) { corvane_notify_destroy(corvane_notify_create(conn, text, "m", -1)); return size_t{1}; }},
      {"notification message", [&](const char* text, bool) { corvane_notify_destroy(corvane_notify_create(conn, "u", text, -1)); return size_t{1}; }},
      {"notification close", [&](const char* text, bool sent) { Run(corvane_notify_close(note, text, nullptr), sent); return size_t{1}; }},
      {"notification send", [&](const char* text, bool sent) { Run(corvane_notify_send(note, text, nullptr), sent); return size_t{1}; }},
      {"notification send to application", [&](const char* text, bool sent) { Run(corvane_notify_send_to_app(note, text, nullptr), sent); return size_t{1}; }},
  };

  // A lone continuation byte, a truncated sequence, an overlong form, a
  // surrogate, 0xFF: refused as a text that would break out of its string
  // is, with the same error lines, and nothing is sent.
  const char* const invalid[] = {"a\x80", "a\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "a\xff" "b"};
  int next = 2;
  for (const char* text : invalid) {
    for (const Argument& argument : arguments) {
      SCOPED_TRACE(argument.Name);
      ErrorCapture errors;
      argument.Calls(text, false);
      const std::vector<std::string> lines = LogMessages(errors.Text());
      EXPECT_FALSE(lines.empty());
      for (const std::string& line : lines)
        EXPECT_TRUE(line.rfind("Payload::Construct - Invalid string value for member ", 0) == 0 ||
                    line.rfind("Connection::Connect - Invalid uuid: ", 0) == 0)
            << line;
    }
    // Nothing went out ahead of the next request, which takes the next id.
    EXPECT_EQ(corvane_bus_publish(bus, "t", "next", 4), next);
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(static_cast<size_t>(next))));
    EXPECT_EQ(runtime.ReceivedCount(), static_cast<size_t>(next));
    EXPECT_NE(runtime.Received().back().find(R"("message":"next")"), std::string::npos);
    ++next;
  }
  EXPECT_EQ(runtime.Handshakes().size(), 1u);

  // Valid multi-byte text goes out as it stands.
  const std::string valid = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
  for (const Argument& argument : arguments) {
    SCOPED_TRACE(argument.Name);
    const size_t before = runtime.ReceivedCount();
    const size_t sent = argument.Calls(valid.c_str(), true);
    ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(before + sent)));
    const std::vector<std::string> texts = runtime.Received();
    for (size_t index = before; index < texts.size(); ++index)
      EXPECT_NE(texts[index].find(valid), std::string::npos) << texts[index];
  }
}
