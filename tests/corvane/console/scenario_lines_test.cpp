/*
 * Checks the exact text that the console listeners, callbacks and survey client write. The tests
 * call them directly on the test's own thread, capture the standard output or the error stream,
 * and compare it with literal lines, so no runtime takes part. Where a callback gets bytes with a
 * length, the input runs on past that length, so that a print which ignores it fails. The last
 * test also checks the counts that the event listener keeps in the map behind its event handle.
 */
#include "test/api/api_callbacks.h"
#include "test/console/state_trace_listener.h"
#include "test/console/surveyor.h"
#include "test/desktop/desktop_listener.h"
#include "test/desktop/notification_events.h"
#include "test/desktop/window_events.h"

#include "corvane/ack.h"
#include "corvane/corvane.h"
#include "corvane/events.h"

#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using Corvane::Test::DesktopListener;
using Corvane::Test::EventCounts;
using Corvane::Test::NotificationObserver;
using Corvane::Test::StateTraceListener;
using Corvane::Test::Surveyor;
using Corvane::Test::WindowConsumer;

namespace {

// What the call printed on the standard output.
std::string ScenarioLinesPrinted(const std::function<void()>& call) {
  // GoogleTest allows one capture of the standard output at a time, so the call must not start its
  // own, and calls of this helper must not nest.
  testing::internal::CaptureStdout();
  call();
  return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(ScenarioLines, EachListenerAndCallbackPrintsItsLine) {
  using Corvane::Desktop::Event;
  using Sorrel::System::String;
  StateTraceListener trace;
  DesktopListener desktop;
  WindowConsumer windows;
  NotificationObserver notes;
  const Event minimized(String("window"), String("minimized"), String("u"), String("n"));
  const Event click(String("notification"), String("click"), String(), String());
  // The length 7 covers {"x":1} and leaves "tail" out; a print that ran on to the terminator would
  // show it.
  const String payload(R"({"x":1}tail)", 7);
  struct Case {
    const char* Name;
    std::function<void()> Call;
    std::string Line;
  };
  // Each line is the whole output expected, line feed included. State 9 has no name and prints an
  // empty one. The counted cases stop at their length: "abcdef" with 3 prints abc, "[1]]]" with 3
  // prints [1], and a null text with 0 prints nothing.
  const Case cases[] = {
      {"state ERROR", [&] { trace.OnState(4); }, "OnState - ERROR\n"},
      {"state out of the table", [&] { trace.OnState(9); }, "OnState - \n"},
      {"read, withheld", [&] { EXPECT_EQ(trace.OnRead(String("in")), 0); }, "OnRead - in\n"},
      {"write", [&] { trace.OnWrite(String("out")); }, "OnWrite - out\n"},
      {"desktop state",
       [&] {
         // OnRead answers 1 here, where the trace listener answers 0, and it prints nothing: the
         // expected text holds the line of OnState alone.
         EXPECT_EQ(desktop.OnRead(String("in")), 1);
         desktop.OnState(2);
       },
       "DesktopListener::OnState - state: 2\n"},
      {"status READY", [] { EXPECT_EQ(Corvane::Test::ConnCallbacks::Status(nullptr, 2), 0); },
       "ConnCallbacks::Status - READY\n"},
      {"traffic of nothing",
       [] { EXPECT_EQ(Corvane::Test::ConnCallbacks::Listener(nullptr, 1, nullptr, 0), 0); },
       "ConnCallbacks::Listener - event: 1, msg: \n"},
      {"traffic, counted", [] { Corvane::Test::ConnCallbacks::Listener(nullptr, 0, "abcdef", 3); },
       "ConnCallbacks::Listener - event: 0, msg: abc\n"},
      {"bus message",
       [] { Corvane::Test::BusCallbacks::Message(nullptr, "grid", "onSelect", "[1]]]", 3); },
       "BusCallbacks::Message - uuid: grid, topic: onSelect, msg: [1]\n"},
      {"observer B",
       [] { Corvane::Test::EventCallbacks::ObserverB(nullptr, "window", 6, "u", "n", "{}...", 2); },
       "EventCallbacks::ObserverB - topic: window, type: 6, uuid: u, name: n, "
       "payload: {}\n"},
      {"window consumer", [&] { windows.OnRegister(minimized); },
       "WindowConsumer::OnRegister - topic: window, type: minimized\n"},
      {"notification observer", [&] { notes.OnEvent(click, payload); },
       "NotificationObserver::OnEvent - topic: notification, type: click, "
       "payload: {\"x\":1}\n"},
  };
  // The comparison is for equality, so a second line or a missing line feed fails the case too.
  for (const Case& each : cases)
    EXPECT_EQ(ScenarioLinesPrinted(each.Call), each.Line) << each.Name;
}

// The record that Ack::Print writes ends in a line feed, so the payload
// follows on a line of its own.
TEST(ScenarioLines, WindowAcksPrintTheRecordAndThePayload) {
  using Corvane::Desktop::Ack;
  using Sorrel::System::String;
  // The two flags are expected back as their names, joined by a bar.
  Ack ack(Corvane::Desktop::ACK_SUCCESS | Corvane::Desktop::ACK_ACTION, 9);
  const String payload(R"({"success":true})");
  const std::string plain =
      ScenarioLinesPrinted([&] { Corvane::Test::WindowAcks::OnAck(ack, payload); });
  // With 0 as its second argument rfind can match only at the start, so this tests a prefix and
  // leaves the rest of the record open.
  EXPECT_EQ(plain.rfind("WindowAcks::OnAck- ack: { code: "
                        "ACK_SUCCESS|ACK_ACTION, sequence: 9, ",
                        0),
            0u)
      << plain;
  // The first line feed is the one that ends the record. The text from there on, line feed
  // included, must be the payload and nothing more.
  EXPECT_EQ(plain.substr(plain.find('\n')), "\n, payload: {\"success\":true}\n");
  const std::string front =
      ScenarioLinesPrinted([&] { Corvane::Test::WindowAcks::OnAckBringToFront(ack, payload); });
  EXPECT_EQ(front.rfind("WindowAcks::OnAckBringToFront - ack: { code: ", 0), 0u) << front;
}

TEST(ScenarioLines, SurveyorPrintsEachReplyOnTheErrorStream) {
  using Sorrel::System::String;
  // Before a port and a version are set the reply is {0,}. The old text "unchanged" must be gone,
  // as Client writes its answer into the string it is given.
  Surveyor surveyor;
  String reply("unchanged");
  surveyor.Client(reply);
  EXPECT_STREQ(reply.Data, "{0,}");
  surveyor.Port = 9696;
  surveyor.Version = "3.0.0.1";
  surveyor.Client(reply);
  EXPECT_STREQ(reply.Data, "{9696,3.0.0.1}");

  Sorrel::Structure::List<String> replies;
  replies.Append(String("first"));
  replies.Append(String("second"));
  // Both streams are captured at once, to show that the replies go to the error stream and that
  // the standard output stays empty.
  Sorrel::Test::ErrorCapture errors;
  const std::string printed = ScenarioLinesPrinted([&] { surveyor.Server(replies); });
  EXPECT_EQ(errors.Text(), "Surveyor::Server - response: "
                           "first\nSurveyor::Server - response: second\n");
  EXPECT_EQ(printed, "");
}

// The listener counts in the map that is its event handle's context, one
// per call, registration or unregistration.
TEST(ScenarioLines, EventListenerCountsEachCallByType) {
  // The connection is never opened. The window and event handles are there to carry the address of
  // counts to the listener, so counts must outlive the event handle.
  corvane_conn* conn = corvane_conn_create("app", nullptr, 0, nullptr);
  corvane_win* win = corvane_win_create(conn, "u", "n");
  EventCounts counts;
  corvane_event* event = corvane_event_create(corvane_win_events(win), &counts);
  const std::string printed = ScenarioLinesPrinted([&] {
    // The two calls for WINDOW_MINIMIZED differ in their flag, 0 and 1, and still add up to 2: the
    // count goes by type alone.
    Corvane::Test::EventCallbacks::Listener(event, "window", WINDOW_MINIMIZED, "u", "n", 0);
    Corvane::Test::EventCallbacks::Listener(event, "window", WINDOW_MINIMIZED, "u", "n", 1);
    Corvane::Test::EventCallbacks::Listener(event, "window", WINDOW_SHOWN, "u", "n", 0);
  });
  // Three lines were printed; the cut after the first line feed compares only the first of them.
  EXPECT_EQ(printed.substr(0, printed.find('\n') + 1),
            "EventCallbacks::Listener - topic: window, type: 6, uuid: u, name: "
            "n, flag: 0\n");
  ASSERT_TRUE(counts.Select(WINDOW_MINIMIZED));
  EXPECT_EQ(counts.Select(WINDOW_MINIMIZED).Reference().Value.Value(), 2);
  ASSERT_TRUE(counts.Select(WINDOW_SHOWN));
  EXPECT_EQ(counts.Select(WINDOW_SHOWN).Reference().Value.Value(), 1);
  // A type that was never told has no entry at all, rather than an entry of zero.
  EXPECT_FALSE(counts.Select(WINDOW_CLOSED));
  // Handles go in the reverse order of their creation, since each was made from the one before.
  corvane_event_destroy(event);
  corvane_win_destroy(win);
  corvane_conn_destroy(conn);
}
