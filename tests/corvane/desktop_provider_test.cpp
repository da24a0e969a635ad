/*
 * Checks the event tables of Window, Application and System, then the texts their registrations
 * send and the events that come back. A Register call leaves as a JSON text that the runtime
 * records; once the connection is started, acknowledgements and pushed events travel back to a
 * HeardAs, which writes them to a Journal. The tests wait on a count of texts or journal entries
 * before they compare, because delivery is not finished when a call returns.
 */
#include "corvane/desktop_provider.h"

#include "corvane/application.h"
#include "corvane/system.h"
#include "corvane/window.h"

#include "support/console_capture.h"
#include "support/ready_runtime.h"
#include "support/text.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::ReadyRuntime;
using Corvane::Test::Runtime;
using Sorrel::System::Sequence;
using Sorrel::System::String;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::Journal;
using Sorrel::Test::Text;

namespace {

// Tells the journal what it hears, as "<prefix> <key>".
struct HeardAs : EventConsumer, EventObserver {
  // Each object is its own observer, since a consumer without observers hears no events. The
  // journal is held by reference and has to outlive it.
  HeardAs(Journal& journal, std::string prefix) : Told(journal), Prefix(std::move(prefix)) {
    AddObserver(this);
  }
  void OnRegister(const Event& event) override { Told.Add(Prefix + " register " + Text(event.Key())); }
  void OnEvent(const Event& event, const Sequence&) override {
    Told.Add(Prefix + " event " + Text(event.Key()));
  }
  Journal& Told;
  std::string Prefix;
};

class DesktopProviderConcurrency : public ReadyRuntime {
protected:
  // These texts come back in the expected envelopes: the window fills uuid and name, the
  // application only uuid, and the system leaves both empty.
  Window window{&connection, String("u"), String("n")};
  Application application{&connection, String("u")};
  System system{&connection};
};

// The envelope the runtime should have received.
std::string Envelope(const std::string& action, int64_t id, const std::string& payload) {
  // The payload is pasted in as it stands, so it must already be JSON with its members in the
  // order the provider prints them. Envelope("a", 4, "{}") gives
  // {"action":"a","messageId":4,"payload":{}}.
  return R"({"action":")" + action + R"(","messageId":)" + std::to_string(id) +
         R"(,"payload":)" + payload + "}";
}

// Takes the id from the received text itself, so a comparison with Envelope fixes everything
// except the id's value. A text without an id is reported, but the test goes on.
int64_t IdOf(const std::string& text) {
  int64_t id = 0;
  EXPECT_TRUE(Runtime::MessageId(text, id)) << text;
  return id;
}

} // namespace

TEST(DesktopProvider, EventTablesAnswerByIndexAndByNameRegardlessOfCase) {
  Connection connection{String("app"), String(), 0};
  Window window(&connection, String("u"), String("n"));
  Application application(&connection, String("u"));
  System system(&connection);
  // Last is the entry at Count - 1. Spelled differs from the table only in case and must be found
  // at Index.
  struct Case {
    EventsProvider* Provider;
    int32_t Count;
    const char* Last;
    const char* Spelled;
    int32_t Index;
  } cases[] = {
      {&window, 16, "close-requested", "MaXiMiZeD", 5},
      {&application, 7, "started", "Not-Responding", 3},
      {&system, 3, "monitor-info-changed", "MONITOR-info-changed", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Provider->EventCount(), c.Count);
    EXPECT_STREQ(c.Provider->EventName(c.Count - 1), c.Last);
    EXPECT_EQ(c.Provider->EventName(c.Count), nullptr);
    // Both neighbours of the valid range, -1 and Count, answer null, while an unknown name answers
    // -1.
    EXPECT_EQ(c.Provider->EventName(-1), nullptr);
    EXPECT_EQ(c.Provider->EventIndex(String(c.Spelled)), c.Index);
    EXPECT_EQ(c.Provider->EventIndex(String("maximise")), -1);
  }
  EXPECT_STREQ(window.EventName(0), "closed");
  EXPECT_STREQ(application.EventName(0), "closed");
  EXPECT_STREQ(system.EventName(0), "deskband-icon-clicked");
}

TEST_F(DesktopProviderConcurrency, RegisterSubscribesEachProvidersKeyOncePerKey) {
  Journal journal;
  HeardAs first(journal, "first");
  HeardAs second(journal, "second");
  // Nothing is registered yet: nothing to unsubscribe.
  window.Unregister(&first, 3);
  // Of these five registrations three send: the second consumer's key is already taken, and index
  // 16 is one past the window's last event, 15.
  window.Register(&first, 6);
  application.Register(&first, 1);
  system.Register(&first, 0);
  system.Register(&second, 0);
  window.Register(&first, 16);
  // Any key registered lets an unsubscription of another key go out.
  window.Unregister(&first, 3);
  // Three subscriptions and the one unsubscription make four. A stray text from the calls above
  // would take one of these places and upset the sizes checked below.
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasCount(4)));
  const std::vector<std::string> subscriptions = Received("subscribe-to-desktop-event");
  ASSERT_EQ(subscriptions.size(), 3u);
  EXPECT_EQ(subscriptions[0],
            Envelope("subscribe-to-desktop-event", IdOf(subscriptions[0]),
                     R"({"name":"n","topic":"window","type":"minimized","uuid":"u"})"));
  EXPECT_EQ(subscriptions[1],
            Envelope("subscribe-to-desktop-event", IdOf(subscriptions[1]),
                     R"({"name":"","topic":"application","type":"crashed","uuid":"u"})"));
  EXPECT_EQ(subscriptions[2],
            Envelope("subscribe-to-desktop-event", IdOf(subscriptions[2]),
                     R"({"name":"","topic":"system","type":"deskband-icon-clicked","uuid":""})"));
  const std::vector<std::string> unsubscriptions = Received("unsubscribe-to-desktop-event");
  ASSERT_EQ(unsubscriptions.size(), 1u);
  EXPECT_EQ(unsubscriptions[0],
            Envelope("unsubscribe-to-desktop-event", IdOf(unsubscriptions[0]),
                     R"({"name":"n","topic":"window","type":"shown","uuid":"u"})"));

  // The acknowledgements reach the first consumers; the second never hears.
  connection.Start();
  ASSERT_TRUE(journal.WaitForCount(3));
  // A key reads {topic,type,uuid,name}, and an empty part keeps its comma, hence the endings "u,}"
  // and ",,}".
  EXPECT_EQ(journal.Told(), (Journal::Entries{"first register {window,minimized,u,n}",
                                              "first register {application,crashed,u,}",
                                              "first register {system,deskband-icon-clicked,,}"}));
}

TEST_F(DesktopProviderConcurrency, APushedDesktopEventReachesItsObserverOnce) {
  Journal journal;
  HeardAs minimized(journal, "window");
  HeardAs crashed(journal, "application");
  window.Register(&minimized, 6);
  application.Register(&crashed, 1);
  connection.Start();
  // Waiting for both acknowledgements first fixes the journal's order: registrations, then events.
  ASSERT_TRUE(journal.WaitForCount(2));
  runtime.Push(R"({"action":"process-desktop-event","payload":{"name":"n","topic":"window","type":"minimized","uuid":"u"}})");
  // Texts are delivered in order: once the second is heard, every delivery
  // of the first is done.
  runtime.Push(R"({"action":"process-desktop-event","payload":{"name":"","topic":"application","type":"crashed","uuid":"u"}})");
  ASSERT_TRUE(journal.WaitForCount(4));
  // A second delivery of the window's event would come ahead of the application's and appear here
  // as the fourth entry.
  EXPECT_EQ(journal.Told(), (Journal::Entries{"window register {window,minimized,u,n}",
                                              "application register {application,crashed,u,}",
                                              "window event {window,minimized,u,n}",
                                              "application event {application,crashed,u,}"}));
}

TEST_F(DesktopProviderConcurrency, ARegistrationRefusedByTheConnectionLeavesTheKeyFree) {
  Journal journal;
  HeardAs heard(journal, "w");
  connection.SetStatus(Connection::NONE);
  // The connection is not READY, so nothing is sent. Had this attempt kept the key, the next
  // Register for it would send nothing and the wait would fail.
  window.Register(&heard, 6);
  connection.SetStatus(Connection::READY);
  window.Register(&heard, 6);
  ASSERT_TRUE(runtime.WaitFor(Runtime::HasAction("subscribe-to-desktop-event")));
  EXPECT_EQ(Received("subscribe-to-desktop-event").size(), 1u);
}

TEST_F(DesktopProviderConcurrency, TextsThatWouldBreakTheirJsonStringAreNeverSent) {
  Journal journal;
  HeardAs heard(journal, "w");
  // Unescaped, the quote in this uuid would end its JSON string early and add a destinationUuid
  // member to the payload.
  Window quoted(&connection, String(R"(u","destinationUuid":"x)"), String("n"));
  ConsoleCounts counts;
  Task task = quoted.Maximize().Sync();
  EXPECT_EQ(task.Flags(), ACK_IGNORED);
  // One error is logged for each refusal, and the count runs on, so it is 2 after the refused
  // registration.
  EXPECT_EQ(counts.Errors(), 1);
  quoted.Register(&heard, 6);
  EXPECT_EQ(counts.Errors(), 2);
  // A request that is sent behind them is the runtime's first text.
  window.Restore().Sync();
  const std::vector<std::string> texts = runtime.Received();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(Runtime::Action(texts[0]), "restore-window");
}
