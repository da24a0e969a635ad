/*
 * Checks a monitor, a lock combined with a sleep that ends when a condition holds or time runs
 * out. Callers hold it through MonitorLock, change the guarded state and call Notify; Wait gives
 * the lock up while asleep and has it again when it returns. The threaded tests first wait until
 * the sleepers are counted, so that a Notify is known to meet them.
 */
#include "sorrel/platform/monitor.h"

#include "support/console_capture.h"
#include "support/platform_refusal.h"
#include "support/waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Sorrel::System::Monitor;
using Sorrel::System::MonitorLock;
using Sorrel::Test::ConsoleCounts;
using Sorrel::Test::ErrorCapture;
using Sorrel::Test::Eventually;
using Sorrel::Test::PlatformRefusal;
using namespace std::chrono;

TEST(Monitor, AWaitTestsBeforeItSleepsAndAnswersTheLastTest) {
  Monitor monitor;
  MonitorLock hold(&monitor);
  int tests = 0;
  // The first test already gives 1 > 0, so even a wait without a time-out returns.
  EXPECT_TRUE(monitor.Wait(-1, [&] { return ++tests > 0; })) << "true at once: no sleep";
  EXPECT_FALSE(monitor.Wait(0, [] { return false; }));
  const auto start = steady_clock::now();
  EXPECT_FALSE(monitor.Wait(30, [] { return false; }));
  // The bound is 5 ms below the 30 asked for, as slack for the clocks.
  EXPECT_GE(steady_clock::now() - start, milliseconds(25));
  EXPECT_EQ(monitor.Sleeping(), 0);
}

TEST(Monitor, ARefusedLockWritesTheErrorLineAndStopsItsUser) {
  ErrorCapture capture;
  ConsoleCounts counts;
  {
    PlatformRefusal refusal(PlatformRefusal::REFUSE_MUTEXES);
    Monitor monitor;
  }
  EXPECT_EQ(counts.Errors(), 1);
  EXPECT_NE(capture.Text().find("Monitor::Monitor - Error 12, Could not create the monitor\n"),
            std::string::npos)
      << capture.Text();
  // The refusal is made inside the statement so that it applies to the monitor built in the child
  // process. Taking the lock is what stops it, not the failed construction.
  EXPECT_DEATH(
      {
        PlatformRefusal refusal(PlatformRefusal::REFUSE_MUTEXES);
        Monitor monitor;
        MonitorLock hold(&monitor);
      },
      "not created");
}

class MonitorConcurrency : public testing::Test {
protected:
  // Reads the count under the lock. A waiter holds that lock from before its test until it sleeps,
  // so a counted waiter can no longer miss a Notify.
  bool IsAsleep(int32_t sleepers) {
    MonitorLock hold(&Guard);
    return Guard.Sleeping() == sleepers;
  }

  Monitor Guard;
  bool Ready = false;
};

// Each side sleeps until the other has moved the count on: a Notify lost
// between a test and its sleep would leave one side asleep for its whole
// time-out.
TEST_F(MonitorConcurrency, TwoThreadsHandingACountBackAndForthMissNoChange) {
  constexpr int ROUNDS = 2000;
  int count = 0;
  std::atomic<bool> inTime{true};
  // One thread writes 1, 3, ... 1999 and the other 2, 4, ... 2000. Each waits for the number
  // before its own: 2 is written only once count is 1.
  const auto turns = [&](int first) {
    for (int next = first; next <= ROUNDS; next += 2) {
      MonitorLock hold(&Guard);
      // After a time-out the turn goes on regardless, so both loops end and the failure is
      // reported through inTime.
      if (!Guard.Wait(5000, [&] { return count == next - 1; }))
        inTime = false;
      count = next;
      Guard.Notify();
    }
  };
  std::thread odd(turns, 1);
  turns(2);
  odd.join();
  EXPECT_TRUE(inTime);
  EXPECT_EQ(count, ROUNDS);
}

TEST_F(MonitorConcurrency, ASleeperIsCountedAndWokenOnlyByANotify) {
  std::atomic<int> tests{0};
  std::atomic<bool> answer{false};
  std::thread waiter([&] {
    MonitorLock hold(&Guard);
    answer = Guard.Wait(5000, [&] {
      ++tests;
      return Ready;
    });
  });
  ASSERT_TRUE(Eventually([&] { return IsAsleep(1); }));
  const int slept = tests;
  {
    // A change without a Notify leaves the sleeper asleep...
    MonitorLock hold(&Guard);
    Ready = true;
  }
  // Expected to fail: the sleeper has to stay counted for the whole 50 ms.
  EXPECT_FALSE(Eventually([&] { return IsAsleep(0); }, milliseconds(50)));
  EXPECT_EQ(tests, slept);
  {
    // ...and a Notify wakes it to test again.
    MonitorLock hold(&Guard);
    Guard.Notify();
  }
  waiter.join();
  EXPECT_TRUE(answer);
  EXPECT_EQ(tests, slept + 1);
  EXPECT_TRUE(IsAsleep(0));
}

TEST_F(MonitorConcurrency, ANotifyWakesEverySleeper) {
  std::atomic<bool> answers[3] = {false, false, false};
  std::thread waiters[3];
  for (int i = 0; i < 3; ++i)
    waiters[i] = std::thread([&, i] {
      MonitorLock hold(&Guard);
      answers[i] = Guard.Wait(5000, [&] { return Ready; });
    });
  ASSERT_TRUE(Eventually([&] { return IsAsleep(3); }));
  {
    MonitorLock hold(&Guard);
    Ready = true;
    // A single Notify has to serve all three sleepers.
    Guard.Notify();
  }
  for (std::thread& waiter : waiters)
    waiter.join();
  for (const std::atomic<bool>& answer : answers)
    EXPECT_TRUE(answer);
}

TEST_F(MonitorConcurrency, ANotifierThatSleepsNextStillWakesTheSleepers) {
  bool answered = false;
  std::thread waiter([&] {
    MonitorLock hold(&Guard);
    Guard.Wait(5000, [&] { return Ready; });
    answered = true;
    Guard.Notify();
  });
  ASSERT_TRUE(Eventually([&] { return IsAsleep(1); }));
  MonitorLock hold(&Guard);
  Ready = true;
  Guard.Notify();
  // The lock is given up by the sleep, not by a Leave: the waiter wakes all
  // the same, and its answer wakes this thread.
  EXPECT_TRUE(Guard.Wait(5000, [&] { return answered; }));
  // The lock is still held here, but the join does not block on it: a true answer from Wait means
  // the waiter has already let the monitor go.
  waiter.join();
}
