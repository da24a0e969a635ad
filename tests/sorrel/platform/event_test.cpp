#include "sorrel/platform/event.h"

#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Sorrel::System::Event;
using Sorrel::Test::Eventually;
using namespace std::chrono;

TEST(Event, PulseBeforeTheWaitIsLost) {
  Event event;
  EXPECT_TRUE(event.Wait(0));
  event.Pulse();
  event.PulseAll();
  const auto start = steady_clock::now();
  EXPECT_TRUE(event.Wait(50));
  const auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(50));
  EXPECT_LT(waited, milliseconds(1000));
}

class EventConcurrency : public testing::Test {
protected:
  // Starts waiters that each wait once (for 10 s at most) and count the
  // wake-ups and time-outs.
  void StartWaiters(int count) {
    for (int i = 0; i < count; ++i)
      waiters.emplace_back([this] { ++(event.Wait(10000) ? timedOut : woken); });
  }
  // Pulses all until every waiter has gone, so that none is left behind.
  void TearDown() override {
    EXPECT_TRUE(Eventually([this] {
      event.PulseAll();
      return woken + timedOut == static_cast<int>(waiters.size());
    }));
    for (std::thread& waiter : waiters)
      waiter.join();
  }

  Event event;
  std::vector<std::thread> waiters;
  std::atomic<int> woken{0}, timedOut{0};
};

TEST_F(EventConcurrency, PulseWakesOneWaiterAtATime) {
  StartWaiters(3);
  int pulses = 0;
  // A pulse that comes before a waiter is lost; each one that lands releases
  // exactly one waiter.
  EXPECT_TRUE(Eventually([&] {
    event.Pulse();
    ++pulses;
    return woken == 3;
  }));
  EXPECT_LE(woken.load(), pulses);
  EXPECT_EQ(timedOut, 0);
}

TEST_F(EventConcurrency, PulseAllWakesEveryWaiter) {
  StartWaiters(3);
  EXPECT_TRUE(Eventually([&] {
    event.PulseAll();
    return woken == 3;
  }));
  EXPECT_EQ(timedOut, 0);
}

TEST_F(EventConcurrency, WaitsCanBeTakenWhileTheLockIsHeld) {
  event.Lock();
  StartWaiters(1);
  EXPECT_TRUE(Eventually([&] {
    event.Pulse();
    return woken == 1;
  }));
  event.Unlock();
}
