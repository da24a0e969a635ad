#include "corvane/corvane_event.h"

#include "support/recording_provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvane::Desktop;
using Corvane::Test::RecordingProvider;
using Sorrel::System::String;

namespace {

// What the listeners and observers were told, one line a call, and the
// handle each call named; each event handle's context points at one.
struct EventCalls {
  std::vector<std::string> Lines;
  std::vector<corvane_event*> Handles;
};

void Tell(corvane_event* event, const std::string& line) {
  EventCalls& told = *static_cast<EventCalls*>(corvane_event_context(event));
  told.Lines.push_back(line);
  told.Handles.push_back(event);
}

std::string Line(const char* who, const char* topic, int type, const char* uuid,
                 const char* name) {
  return std::string(who) + " " + topic + " " + std::to_string(type) + " " + uuid + " " + name;
}

int Listening(corvane_event* event, const char* topic, int type, const char* uuid,
             const char* name, int flag) {
  Tell(event, Line("listener", topic, type, uuid, name) + " " + std::to_string(flag));
  return 0;
}

void Observing(corvane_event* event, const char* topic, int type, const char* uuid,
              const char* name, const char* payload, int length) {
  Tell(event, Line("observer", topic, type, uuid, name) + " " +
                  std::string(payload, static_cast<size_t>(length)));
}

void DestroyingObserver(corvane_event* event, const char* topic, int type, const char* uuid,
                        const char* name, const char* payload, int length) {
  Observing(event, topic, type, uuid, name, payload, length);
  corvane_event_destroy(event);
}

std::string EventText(const char* type) {
  return std::string(R"({"action":"process-desktop-event","payload":{"name":"w","topic":"window","type":")") +
         type + R"(","uuid":"a"}})";
}

// A provider on a connection that never connects, with its events handle:
// requests are recorded, and the test feeds the acknowledgements and the
// events.
class CEvents : public ::testing::Test {
protected:
  void TearDown() override {
    delete provider;
    delete events;
  }

  // Registers the type for the handle and acknowledges the subscription.
  void Register(corvane_event* event, int type) {
    const size_t before = provider->Sent().size();
    corvane_event_register(event, type);
    ASSERT_EQ(provider->Sent().size(), before + 1);
    provider->Ack(provider->Sent().back().Id, R"({"success":true})");
  }

  Connection connection{String("app"), String(), 0};
  RecordingProvider* provider = new RecordingProvider(&connection);
  corvane_events* events = new corvane_events(provider);
  EventCalls told;
};

} // namespace

TEST_F(CEvents, TypesAndNullHandles) {
  corvane_event* event = corvane_event_create(events, &told);
  EXPECT_EQ(corvane_event_context(event), &told);
  EXPECT_EQ(corvane_event_type(event, "sHoWn"), 1);
  EXPECT_EQ(corvane_event_type(event, "minimized"), -1);
  EXPECT_EQ(corvane_event_type(event, nullptr), -1);
  EXPECT_EQ(corvane_event_type(nullptr, "shown"), -1);
  EXPECT_EQ(corvane_event_create(nullptr, &told), nullptr);
  EXPECT_EQ(corvane_event_context(nullptr), nullptr);
  EXPECT_EQ(corvane_event_listen(nullptr, &Listening), nullptr);
  EXPECT_EQ(corvane_event_listen(event, &Listening), event);
  corvane_event_register(nullptr, 0);
  corvane_event_unregister(nullptr, 0);
  corvane_event_add_observer(nullptr, &Observing);
  corvane_event_remove_observer(nullptr, &Observing);
  corvane_event_destroy(nullptr);
  // Never registered or observed: nothing to unregister, nothing sent.
  corvane_event_unregister(event, 1);
  corvane_event_remove_observer(event, &Observing);
  EXPECT_TRUE(provider->Sent().empty());
  EXPECT_TRUE(told.Lines.empty());
  corvane_event_destroy(event);
}

TEST_F(CEvents, RegistrationsReachTheListenerAndEventsTheObservers) {
  corvane_event* event = corvane_event_create(events, &told);
  corvane_event_listen(event, &Listening);
  corvane_event_add_observer(event, &Observing);
  Register(event, 1);
  EXPECT_EQ(provider->Actions(), std::vector<std::string>{"subscribe-to-desktop-event"});
  // The type is held: a second registration of it is refused.
  corvane_event_register(event, 1);
  EXPECT_EQ(provider->Sent().size(), 1u);
  EXPECT_EQ(provider->Feed(EventText("shown")), 0);

  corvane_event_unregister(event, 1);
  ASSERT_EQ(provider->Sent().size(), 2u);
  EXPECT_EQ(provider->Sent()[1].Action, "unsubscribe-to-desktop-event");
  provider->Ack(provider->Sent()[1].Id, R"({"success":true})");
  EXPECT_EQ(provider->Feed(EventText("shown")), 1);

  EXPECT_EQ(told.Lines,
            (std::vector<std::string>{
                "listener window 1 a w 0",
                R"(observer window 1 a w {"name":"w","topic":"window","type":"shown","uuid":"a"})",
                "listener window 1 a w 1"}));
  EXPECT_EQ(told.Handles, std::vector<corvane_event*>(3, event));
  corvane_event_destroy(event);
}

TEST_F(CEvents, EachHandleHearsItsEventsAsItselfAndNotOnceDestroyed) {
  EventCalls toldA;
  EventCalls toldB;
  corvane_event* a = corvane_event_create(events, &toldA);
  corvane_event* b = corvane_event_create(events, &toldB);
  corvane_event_add_observer(a, &Observing);
  corvane_event_add_observer(b, &Observing);
  Register(a, 1);
  Register(b, 2);
  provider->Feed(EventText("shown"));
  provider->Feed(EventText("hidden"));
  ASSERT_EQ(toldA.Lines.size(), 1u);
  ASSERT_EQ(toldB.Lines.size(), 1u);
  EXPECT_EQ(toldA.Lines[0].find(Line("observer", "window", 1, "a", "w")), 0u);
  EXPECT_EQ(toldB.Lines[0].find(Line("observer", "window", 2, "a", "w")), 0u);
  EXPECT_EQ(toldA.Handles[0], a);
  EXPECT_EQ(toldB.Handles[0], b);

  // A removed observer hears nothing; a destroyed handle neither, and the
  // other handle goes on hearing.
  corvane_event_remove_observer(b, &Observing);
  provider->Feed(EventText("hidden"));
  EXPECT_EQ(toldB.Lines.size(), 1u);
  corvane_event_add_observer(b, &Observing);
  corvane_event_destroy(a);
  EXPECT_EQ(provider->Feed(EventText("shown")), 0);
  provider->Feed(EventText("hidden"));
  EXPECT_EQ(toldA.Lines.size(), 1u);
  EXPECT_EQ(toldB.Lines.size(), 2u);
  corvane_event_destroy(b);
}

TEST_F(CEvents, AnObserverMayDestroyItsOwnHandle) {
  corvane_event* event = corvane_event_create(events, &told);
  corvane_event_add_observer(event, &DestroyingObserver);
  Register(event, 0);
  provider->Feed(EventText("closed"));
  provider->Feed(EventText("closed"));
  EXPECT_EQ(told.Lines.size(), 1u);
}

TEST_F(CEvents, HandlesOutlivingTheirEventsHandleAnswerMinusOneAndDoNothing) {
  corvane_event* event = corvane_event_create(events, &told);
  corvane_event_add_observer(event, &Observing);
  Register(event, 0);
  delete provider;
  provider = nullptr;
  delete events;
  events = nullptr;
  EXPECT_EQ(corvane_event_type(event, "closed"), -1);
  corvane_event_register(event, 1);
  corvane_event_unregister(event, 0);
  corvane_event_add_observer(event, &Observing);
  corvane_event_remove_observer(event, &Observing);
  corvane_event_destroy(event);
}
