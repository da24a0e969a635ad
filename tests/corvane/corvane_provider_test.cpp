#include "corvane/corvane_bus.h"
#include "corvane/corvane_conn.h"
#include "corvane/corvane_notify.h"
#include "corvane/corvane_win.h"

#include "support/ready_runtime.h"
#include "support/receive_mode.h"
#include "support/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Corvane::Test::ReceiveMode;
using Corvane::Test::Runtime;
using namespace std::chrono_literals;

// Window, notification and bus handles come and go on several threads while
// the runtime pushes their events to the thread that runs the receive steps:
// a handle must never be reached half made or half destroyed. Each handle
// hears every event pushed for it while it lives and none once its destroy
// call has returned.

namespace {

// What the callbacks of one handle heard. It outlives the handle, so that a
// call that comes too late is counted instead of touching freed memory.
class ChurnState {
public:
  explicit ChurnState(std::atomic<int>& late) : Late(late) {}

  void Hear() {
    std::lock_guard<std::mutex> hold(Guard);
    if (Dead) {
      ++Late;
      return;
    }
    ++Heard;
    Changed.notify_all();
  }
  // Called once the handle's destroy call has returned.
  void Die() {
    std::lock_guard<std::mutex> hold(Guard);
    Dead = true;
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> hold(Guard);
    return Changed.wait_for(hold, 5s, [&] { return Heard >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> hold(Guard);
    return Heard;
  }

private:
  std::atomic<int>& Late;
  std::mutex Guard;
  std::condition_variable Changed;
  int Heard = 0;
  bool Dead = false;
};

void ChurnObserved(corvane_event* event, const char*, int, const char*, const char*, const char*,
                   int) {
  static_cast<ChurnState*>(corvane_event_context(event))->Hear();
}

int ChurnMessage(void* context, const char*, const char*, const char*, int) {
  static_cast<ChurnState*>(context)->Hear();
  return 0;
}

std::string ChurnWindowEvent(const std::string& name) {
  return R"({"action":"process-desktop-event","payload":{"name":")" + name +
         R"(","topic":"window","type":"minimized","uuid":"u"}})";
}

std::string ChurnNotificationEvent(int32_t id) {
  return R"({"action":"process-notification-event","payload":{"payload":{"notificationId":)" +
         std::to_string(id) + R"(},"type":"click"}})";
}

std::string ChurnBusMessage(const std::string& uuid, int n) {
  return R"({"action":"process-message","payload":{"message":)" + std::to_string(n) +
         R"(,"sourceUuid":")" + uuid + R"(","topic":"t"}})";
}

// A connection handle that is READY on a stand-in runtime; the receive
// steps run as the parameter says: on the listen thread, or on a thread of
// the test's that polls.
class ChurnOnRuntime : public ::testing::TestWithParam<ReceiveMode> {
protected:
  void SetUp() override {
    ASSERT_TRUE(Corvane::Test::MakeReady(*conn->Connection, runtime));
    if (GetParam() == ReceiveMode::LISTENING) {
      corvane_conn_start(conn);
      return;
    }
    poller = std::thread([this] {
      while (!stopping.load()) {
        corvane_conn_poll(conn);
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  void TearDown() override {
    stopping = true;
    if (poller.joinable())
      poller.join();
    corvane_conn_stop(conn);
    corvane_conn_join(conn);
    corvane_conn_destroy(conn);
  }

  Runtime runtime;
  corvane_conn* conn = corvane_conn_create("app", nullptr, 0, nullptr);
  std::atomic<bool> stopping{false};
  std::thread poller;
};

} // namespace

using CProviderConcurrency = ChurnOnRuntime;

TEST_P(CProviderConcurrency, HandlesMadeAndDestroyedWhileTheirEventsArriveHearExactlyTheirOwn) {
  constexpr int workers = 4;
  constexpr int rounds = 200;
  // Pushed for each handle and waited for; then a few more pushed just
  // before it goes, which it may or may not hear. At most a hundred texts
  // are in flight.
  constexpr int events = 3;
  constexpr int parting = 2;
  std::atomic<int> late{0};

  const auto work = [&](int worker, std::vector<std::unique_ptr<ChurnState>>& states) {
    for (int round = 0; round < rounds; ++round) {
      const std::string tag = std::to_string(worker) + "-" + std::to_string(round);
      const auto made = [&] {
        return states.emplace_back(std::make_unique<ChurnState>(late)).get();
      };
      ChurnState* const windowState = made();
      ChurnState* const noteState = made();
      ChurnState* const busState = made();

      const std::string name = "w" + tag;
      corvane_win* win = corvane_win_create(conn, "u", name.c_str());
      corvane_event* windowEvent = corvane_event_create(corvane_win_events(win), windowState);
      corvane_event_add_observer(windowEvent, &ChurnObserved);
      corvane_event_register(windowEvent, WINDOW_MINIMIZED);

      corvane_notify* note = corvane_notify_create(conn, "https://host/n.html", tag.c_str(), -1);
      corvane_event* noteEvent = corvane_event_create(corvane_notify_events(note), noteState);
      corvane_event_add_observer(noteEvent, &ChurnObserved);
      corvane_event_register(noteEvent, 0);
      const int32_t id = note->Notification->Id;

      const std::string uuid = "b" + tag;
      corvane_bus* bus = corvane_bus_create(conn, busState);
      corvane_bus_subscribe(bus, uuid.c_str(), "t", &ChurnMessage);

      const auto push = [&](int count) {
        for (int n = 0; n < count; ++n) {
          runtime.Push(ChurnWindowEvent(name));
          runtime.Push(ChurnNotificationEvent(id));
          runtime.Push(ChurnBusMessage(uuid, n));
        }
      };
      push(events);
      const bool heard =
          windowState->WaitFor(events) && noteState->WaitFor(events) && busState->WaitFor(events);
      EXPECT_TRUE(heard) << "round " << tag << ": the window heard " << windowState->Count()
                         << ", the notification " << noteState->Count() << ", the bus "
                         << busState->Count() << " of " << events;
      push(parting);

      corvane_win_destroy(win);
      windowState->Die();
      corvane_notify_destroy(note);
      noteState->Die();
      corvane_bus_destroy(bus);
      busState->Die();
      corvane_event_destroy(windowEvent);
      corvane_event_destroy(noteEvent);
      if (!heard)
        return;
    }
  };

  std::vector<std::vector<std::unique_ptr<ChurnState>>> states(workers);
  std::vector<std::thread> threads;
  for (int worker = 0; worker < workers; ++worker)
    threads.emplace_back(work, worker, std::ref(states[static_cast<size_t>(worker)]));
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(late.load(), 0);
  for (const auto& made : states)
    for (const auto& state : made)
      EXPECT_LE(state->Count(), events + parting);
}

INSTANTIATE_TEST_SUITE_P(Modes, CProviderConcurrency,
                         ::testing::Values(ReceiveMode::POLLING, ReceiveMode::LISTENING),
                         Corvane::Test::ReceiveModeName);
