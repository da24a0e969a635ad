/*
 * The tests play the runtime by hand: they register an event type, acknowledge the request that
 * was sent, feed event texts, and compare what the callbacks wrote down. The callbacks share no
 * globals; each finds its record through the context of the event handle it is given. A
 * subscription has to be acknowledged before events are fed, which the fixture's helper takes care
 * of. The later tests cover handles that are destroyed, or that lose the events handle they were
 * made from.
 */
#include "corvane/corvane.h"

#include "support/window_handle_runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the listeners and observers were told, one line a call, and the
// handle each call named; each event handle's context points at one.
struct EventCalls {
  // Both vectors grow together in Tell, so the same index in each describes the same call.
  std::vector<std::string> Lines;
  std::vector<corvane_event*> Handles;
};

// The cast is unchecked: a handle that uses these callbacks must have been created with an
// EventCalls as its context.
void Tell(corvane_event* event, const std::string& line) {
  EventCalls& told = *static_cast<EventCalls*>(corvane_event_context(event));
  told.Lines.push_back(line);
  told.Handles.push_back(event);
}

// Builds the part that listener and observer lines share, such as "observer window 3 a w"; the
// callers append the flag or the payload.
std::string Line(const char* who, const char* topic, int type, const char* uuid,
                 const char* name) {
  return std::string(who) + " " + topic + " " + std::to_string(type) + " " + uuid + " " + name;
}

// The flag ends the line, so a test can tell the two kinds of call apart: 0 for a registration and
// 1 for its removal.
int Listening(corvane_event* event, const char* topic, int type, const char* uuid,
             const char* name, int flag) {
  Tell(event, Line("listener", topic, type, uuid, name) + " " + std::to_string(flag));
  return 0;
}

// The payload is cut by its length, so the line does not depend on a terminating null.
void Observing(corvane_event* event, const char* topic, int type, const char* uuid,
              const char* name, const char* payload, int length) {
  Tell(event, Line("observer", topic, type, uuid, name) + " " +
                  std::string(payload, static_cast<size_t>(length)));
}

// Records first, because Tell reads the context through the handle, which is gone after the
// destroy.
void DestroyingObserver(corvane_event* event, const char* topic, int type, const char* uuid,
                        const char* name, const char* payload, int length) {
  Observing(event, topic, type, uuid, name, payload, length);
  corvane_event_destroy(event);
}

// Only the type varies. The observer is handed the inner payload object, not the whole text with
// its action.
std::string EventText(const char* type) {
  return std::string(R"({"action":"process-desktop-event","payload":{"name":"w","topic":"window","type":")") +
         type + R"(","uuid":"a"}})";
}

// The events handle of a window handle on a connection handle that is
// READY on a stand-in runtime, which answers nothing itself: the test
// acknowledges the subscriptions and sends the events.
class CEventConcurrency : public Corvane::Test::WindowHandleRuntime {
protected:
  // Registers the type for the handle and acknowledges the subscription.
  void Register(corvane_event* event, int type) {
    // Counting from the current size lets a test register more than once: for a second handle,
    // before is 1 and 2 requests are expected. A registration that sends nothing fails here, so a
    // refused one must call corvane_event_register directly.
    const size_t before = Sent().size();
    corvane_event_register(event, type);
    const std::vector<Request> sent = Sent();
    ASSERT_EQ(sent.size(), before + 1);
    ASSERT_TRUE(Ack(sent.back().Id, R"({"success":true})"));
  }

  EventCalls told;
};

} // namespace

TEST_F(CEventConcurrency, TypesAndNullHandles) {
  corvane_event* event = corvane_event_create(corvane_win_events(win), &told);
  EXPECT_EQ(corvane_event_context(event), &told);
  EXPECT_EQ(corvane_event_type(event, "sHoWn"), WINDOW_SHOWN);
  EXPECT_EQ(corvane_event_type(event, "clicked"), -1);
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
  corvane_event_unregister(event, WINDOW_SHOWN);
  corvane_event_remove_observer(event, &Observing);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(told.Lines.empty());
  corvane_event_destroy(event);
}

TEST_F(CEventConcurrency, RegistrationsReachTheListenerAndEventsTheObservers) {
  corvane_event* event = corvane_event_create(corvane_win_events(win), &told);
  corvane_event_listen(event, &Listening);
  corvane_event_add_observer(event, &Observing);
  Register(event, WINDOW_SHOWN);
  // The observer was added before this, yet the subscription is the only request: observing alone
  // sends nothing.
  EXPECT_EQ(Actions(), std::vector<std::string>{"subscribe-to-desktop-event"});
  // The type is held: a second registration of it is refused.
  corvane_event_register(event, WINDOW_SHOWN);
  EXPECT_EQ(Sent().size(), 1u);
  ASSERT_TRUE(Feed(EventText("shown")));

  corvane_event_unregister(event, WINDOW_SHOWN);
  const std::vector<Request> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Action, "unsubscribe-to-desktop-event");
  ASSERT_TRUE(Ack(sent[1].Id, R"({"success":true})"));
  // The observer is still attached, but the type is no longer registered, so this event adds no
  // line: three are expected below, not four.
  ASSERT_TRUE(Feed(EventText("shown")));

  EXPECT_EQ(told.Lines,
            (std::vector<std::string>{
                "listener window 3 a w 0",
                R"(observer window 3 a w {"name":"w","topic":"window","type":"shown","uuid":"a"})",
                "listener window 3 a w 1"}));
  EXPECT_EQ(told.Handles, std::vector<corvane_event*>(3, event));
  corvane_event_destroy(event);
}

TEST_F(CEventConcurrency, EachHandleHearsItsEventsAsItselfAndNotOnceDestroyed) {
  EventCalls toldA;
  EventCalls toldB;
  corvane_events* events = corvane_win_events(win);
  corvane_event* a = corvane_event_create(events, &toldA);
  corvane_event* b = corvane_event_create(events, &toldB);
  corvane_event_add_observer(a, &Observing);
  corvane_event_add_observer(b, &Observing);
  Register(a, WINDOW_SHOWN);
  Register(b, WINDOW_HIDDEN);
  ASSERT_TRUE(Feed(EventText("shown")));
  ASSERT_TRUE(Feed(EventText("hidden")));
  ASSERT_EQ(toldA.Lines.size(), 1u);
  ASSERT_EQ(toldB.Lines.size(), 1u);
  // Position 0 means the line starts with this text; the payload after it is not compared.
  EXPECT_EQ(toldA.Lines[0].find(Line("observer", "window", WINDOW_SHOWN, "a", "w")), 0u);
  EXPECT_EQ(toldB.Lines[0].find(Line("observer", "window", WINDOW_HIDDEN, "a", "w")), 0u);
  EXPECT_EQ(toldA.Handles[0], a);
  EXPECT_EQ(toldB.Handles[0], b);

  // A removed observer hears nothing; a destroyed handle neither, and the
  // other handle goes on hearing.
  corvane_event_remove_observer(b, &Observing);
  ASSERT_TRUE(Feed(EventText("hidden")));
  EXPECT_EQ(toldB.Lines.size(), 1u);
  // The registration of the type outlasts the observer's removal, so adding the observer again is
  // enough and b's count goes from 1 to 2.
  corvane_event_add_observer(b, &Observing);
  // Destroyed without unregistering first; the "shown" fed next must not reach toldA, whose count
  // stays at 1.
  corvane_event_destroy(a);
  ASSERT_TRUE(Feed(EventText("shown")));
  ASSERT_TRUE(Feed(EventText("hidden")));
  EXPECT_EQ(toldA.Lines.size(), 1u);
  EXPECT_EQ(toldB.Lines.size(), 2u);
  corvane_event_destroy(b);
}

// The first event makes the observer destroy the handle, and the second must find nobody, so one
// line remains. The test makes no destroy call of its own, as the handle is already gone by then.
TEST_F(CEventConcurrency, AnObserverMayDestroyItsOwnHandle) {
  corvane_event* event = corvane_event_create(corvane_win_events(win), &told);
  corvane_event_add_observer(event, &DestroyingObserver);
  Register(event, WINDOW_CLOSED);
  ASSERT_TRUE(Feed(EventText("closed")));
  ASSERT_TRUE(Feed(EventText("closed")));
  EXPECT_EQ(told.Lines.size(), 1u);
}

TEST_F(CEventConcurrency, HandlesOutlivingTheirEventsHandleAnswerMinusOneAndDoNothing) {
  corvane_event* event = corvane_event_create(corvane_win_events(win), &told);
  corvane_event_add_observer(event, &Observing);
  Register(event, WINDOW_CLOSED);
  // The window handle deletes its events handle.
  corvane_win_destroy(win);
  // Cleared so that the fixture does not keep a pointer to the destroyed window handle.
  win = nullptr;
  EXPECT_EQ(corvane_event_type(event, "closed"), -1);
  corvane_event_register(event, WINDOW_SHOWN);
  corvane_event_unregister(event, WINDOW_CLOSED);
  corvane_event_add_observer(event, &Observing);
  corvane_event_remove_observer(event, &Observing);
  // The one request is the subscription made by Register; neither the window's destruction nor the
  // calls after it sent anything.
  EXPECT_EQ(Sent().size(), 1u);
  // The event handle is not freed along with the events handle, so it still needs its own destroy.
  corvane_event_destroy(event);
}
